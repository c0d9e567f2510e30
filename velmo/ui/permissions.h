// Permissions of the page: which of the shell's built-in commands
// ("plugin:<group>|<command>") the window may call. App commands are not
// subject to them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::ui {

struct Grant {
  std::string window;  // window-label pattern
  bool local = true;   // only requests from the app's own page
};

// Built-in command name -> its grants; a command granted by two permissions has two.
using GrantTable = std::map<std::string, std::vector<Grant>, std::less<>>;

// One permission of a capability with the commands it allows, already
// resolved from its group's default set; the commands are separated by spaces.
struct Granted {
  std::string_view permission;
  std::string_view group;
  std::string_view commands;
};

// The table resolved from a capability of the window "main" (local pages only).
GrantTable grant_table(std::span<const Granted> capability);

// The same for a capability of the shell's nine default sets and `own`.
GrantTable grant_table_with_default_sets(std::span<const Granted> own);

// The table resolved from the drawing app's capability of the window "main".
GrantTable grant_table();

// nullopt when allowed, else "Command <name> not allowed by ACL". A name not
// starting with "plugin:" is an app command and always passes.
std::optional<std::string> check_permission(const GrantTable& table, std::string_view command,
                                            std::string_view window_label, bool local);

}  // namespace velmo::ui
