// Reading whole files on the engine thread, with the system's error texts.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace velmo::pdf {

// The system's text for an errno value ("No such file or directory").
std::string system_error_text(int error_number);

// Reads a whole file. Error: the system's text.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace velmo::pdf
