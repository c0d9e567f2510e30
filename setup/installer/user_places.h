#pragma once
// Where the per-user install puts things, after the XDG base directories.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tallox::installer {

using EnvLookup = std::function<std::optional<std::string>(const char*)>;
std::optional<std::string> process_env(const char* name);

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; nullopt
// when neither HOME nor XDG_DATA_HOME is usable.
std::optional<std::filesystem::path> data_home(const EnvLookup& env);
// $XDG_CONFIG_HOME, else ~/.config.
std::optional<std::filesystem::path> config_home(const EnvLookup& env);

// The app's uninstall entry: a small JSON file with the values Windows keeps
// in the registry (DisplayIcon and the rest), one per app display name.
std::filesystem::path uninstall_entry_path(const std::filesystem::path& data_home, const std::string& app_name);

// Per-user folder for short-lived work files: $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp.
std::filesystem::path private_work_base(const EnvLookup& env);

}  // namespace tallox::installer
