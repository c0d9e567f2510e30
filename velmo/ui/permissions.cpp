/*
 * Turns permission lists into a map from full command names to grants, and decides from it whether
 * a window may call a command. The builders feed one another: the drawing app's own list is joined
 * to the platform's default sets, and the joined list is split into single commands. A built-in
 * command that is not in the table is refused.
 */
#include "velmo/ui/permissions.h"

#include <platform/default_permissions.h>

#include <array>

namespace velmo::ui {
namespace {

// The capability of the window "main", beside the shell's default sets.
constexpr std::array kCapability = {
    Granted{"core:window:allow-minimize", "window", "minimize"},
    Granted{"core:window:allow-toggle-maximize", "window", "toggle_maximize"},
    Granted{"core:window:allow-close", "window", "close"},
    Granted{"core:window:allow-destroy", "window", "destroy"},
    Granted{"core:window:allow-start-dragging", "window", "start_dragging"},
    Granted{"core:window:allow-set-fullscreen", "window", "set_fullscreen"},
    Granted{"core:window:allow-is-maximized", "window", "is_maximized"},
    Granted{"dialog:allow-open", "dialog", "open"},
    Granted{"dialog:allow-save", "dialog", "save"},
};

constexpr std::string_view kWindow = "main";

}  // namespace

GrantTable grant_table() { return grant_table_with_default_sets(kCapability); }

// Nothing is merged here: a command found both in a default set and in `own` ends up with two
// grants.
GrantTable grant_table_with_default_sets(std::span<const Granted> own) {
  std::vector<Granted> capability;
  for (const auto& set : platform::kDefaultPermissionSets) capability.push_back({set.permission, set.group, set.commands});
  capability.insert(capability.end(), own.begin(), own.end());
  return grant_table(capability);
}

// For group "dialog", the commands "open save" become "plugin:dialog|open" and
// "plugin:dialog|save". Exactly one space must separate commands, since two in a row would add the
// nameless "plugin:dialog|".
GrantTable grant_table(std::span<const Granted> capability) {
  GrantTable table;
  for (const Granted& granted : capability) {
    std::string_view rest = granted.commands;
    while (!rest.empty()) {
      auto space = rest.find(' ');
      // For the last command `space` is npos, and substr then takes all that is left.
      std::string_view command = rest.substr(0, space);
      std::string name = "plugin:" + std::string(granted.group) + "|" + std::string(command);
      table[name].push_back(Grant{std::string(kWindow), true});
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
  }
  return table;
}

std::optional<std::string> check_permission(const GrantTable& table, std::string_view command,
                                            std::string_view window_label, bool local) {
  if (!command.starts_with("plugin:")) return std::nullopt;
  if (auto it = table.find(command); it != table.end()) {
    // One matching grant is enough. Labels are compared whole, and `local` must be equal, so
    // grants built here never admit a request with local false.
    for (const Grant& grant : it->second)
      if (grant.window == window_label && grant.local == local) return std::nullopt;
  }
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace velmo::ui
