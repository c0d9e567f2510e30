#pragma once
// Where the app keeps its per-user files, and which identifier means a test build.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/base/environment.h"

namespace velmo::shell {

// The folder holding the running program.
std::filesystem::path running_program_folder();

// Every argument of the process as text, program path first.
std::vector<std::string> collect_args(int argc, char** argv);

// True for a test build's identifier: at least five bytes, ending ".test".
bool is_test_identifier(std::string_view identifier);

// The per-user application folder: $XDG_CONFIG_HOME (an absolute path; else
// ~/.config) joined with the identifier. Settings, undo copies, kept versions
// and the protected store live under it. Fails only when there is no home folder.
std::expected<std::filesystem::path, std::string> app_folder(std::string_view identifier,
                                                             const EnvLookup& env = process_env);

}  // namespace velmo::shell
