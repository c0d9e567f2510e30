/*
 * Works out per-user folders from environment variables, read through the lookup the caller passes
 * in. The functions only build paths: they neither create the folders nor check that they exist.
 */
#include "setup/installer/user_places.h"

#include <cstdlib>

namespace tallox::installer {
namespace fs = std::filesystem;

namespace {

// Unset, empty and relative values all count as missing, so callers go on to their next choice.
std::optional<fs::path> absolute_var(const EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return fs::path(*value);
}

// With HOME=/home/u and no usable XDG_CONFIG_HOME, ".config" gives /home/u/.config.
std::optional<fs::path> xdg_dir(const EnvLookup& env, const char* variable, const char* under_home) {
  if (auto dir = absolute_var(env, variable)) return dir;
  if (auto home = absolute_var(env, "HOME")) return *home / under_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<fs::path> data_home(const EnvLookup& env) { return xdg_dir(env, "XDG_DATA_HOME", ".local/share"); }

std::optional<fs::path> config_home(const EnvLookup& env) { return xdg_dir(env, "XDG_CONFIG_HOME", ".config"); }

fs::path uninstall_entry_path(const fs::path& data_home, const std::string& app_name) {
  return data_home / "tallox" / "uninstall" / (app_name + ".json");
}

// Unlike the two homes above, this always has an answer.
fs::path private_work_base(const EnvLookup& env) {
  if (auto runtime = absolute_var(env, "XDG_RUNTIME_DIR")) return *runtime;
  if (auto tmp = absolute_var(env, "TMPDIR")) return *tmp;
  return "/tmp";
}

}  // namespace tallox::installer
