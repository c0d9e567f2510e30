#pragma once
// Installing one app for the current user: its tree into the install folder,
// its menu entry, icon, PDF association and uninstall entry, all or nothing.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "setup/installer/app_identity.h"
#include "setup/installer/user_places.h"

namespace tallox::installer {

// Exit codes of the installer and uninstaller programs.
inline constexpr int kExitBadArguments = 1;
inline constexpr int kExitFailed = 2;
inline constexpr int kExitDamaged = 3;

struct InstallFailure {
  int exit_code;
  std::string text;
};

// Name of the record inside the install folder of what the install wrote
// outside it; its presence also marks the folder as one of ours.
inline constexpr std::string_view kManifestName = ".tallox-install.json";

struct InstallRequest {
  AppIdentity app;
  std::span<const std::byte> payload;
  // Default: the folder of the app's earlier install, else <data home>/<name>.
  std::optional<std::filesystem::path> folder;
  EnvLookup env = process_env;
};

// The installed program's path, or why nothing changed.
std::expected<std::filesystem::path, InstallFailure> install_app(const InstallRequest& request);

struct Uninstalled {
  // What is left in the install folder because the install did not put it
  // there (relative paths); empty when the folder is gone.
  std::vector<std::string> kept;
};

// Removes exactly what the install in `folder` put there and wrote outside
// it, then the install folder and the folders the install made, each only
// when it is empty now. Files outside it that a later install has changed
// are left alone.
std::expected<Uninstalled, std::string> uninstall_app(const std::filesystem::path& folder,
                                                      const EnvLookup& env = process_env);

// The sentence that tells the user what an uninstall kept in `folder`.
std::string kept_text(const std::filesystem::path& folder, const std::vector<std::string>& kept);

}  // namespace tallox::installer
