#pragma once
// Running an app's carried installer: unpacked into a private folder of this
// process, started silently, waited for, its outcome turned into one sentence,
// the installed program found through the app's uninstall entry, and the
// folder removed again.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "setup/installer/user_places.h"
#include "setup/product.h"

namespace tallox::setup {

using installer::EnvLookup;

// Where the installer bytes come from and where the work happens.
struct RunnerPlaces {
  // The product's installer, or nullopt when this setup does not carry it.
  std::function<std::optional<std::span<const std::byte>>(Product)> installer;
  EnvLookup env = installer::process_env;
  pid_t pid = ::getpid();
};

// <work base>/tallox-setup-<pid>: one folder per process.
std::filesystem::path work_folder(const EnvLookup& env, pid_t pid);

// The installed program, or the message for the user.
std::expected<std::filesystem::path, std::string> run_installer(Product product,
                                                               const std::optional<std::string>& testdir,
                                                               const RunnerPlaces& places);

// The program the app's uninstall entry names in DisplayIcon (white space and
// quotes around it dropped), when it is an existing file.
std::optional<std::filesystem::path> find_installed_app(Product product, const EnvLookup& env);

}  // namespace tallox::setup
