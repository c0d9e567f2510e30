// Permissions of the page: which of the shell's built-in commands
// ("plugin:<group>|<command>") the window may call. App commands are not
// subject to them.
#pragma once

#include <map>
#include <memory>
#include <optional>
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

// The table resolved from the capability of the window "main".
GrantTable grant_table();

// nullopt when allowed, else "Command <name> not allowed by ACL". A name not
// starting with "plugin:" is an app command and always passes.
std::optional<std::string> check_permission(const GrantTable& table, std::string_view command,
                                            std::string_view window_label, bool local);

}  // namespace velmo::ui
