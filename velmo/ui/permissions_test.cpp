/*
 * Tests the drawing app's grant table, first as a whole and then through check_permission. The
 * first test fixes the size, the shape of the names and the count per group; the second asks for
 * single commands and compares the exact refusal text. Both depend on the platform's default sets,
 * so a change in those can break the counts here.
 */
#include "velmo/ui/permissions.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using velmo::ui::check_permission;
using velmo::ui::grant_table;

TEST(Permissions, GrantTableHoldsTheHundredCommandsOfTheWindow) {
  const auto table = grant_table();
  // Counts distinct names, so is_maximized with its two grants counts once.
  EXPECT_EQ(table.size(), 100u);
  std::map<std::string, int> per_group;
  for (const auto& [name, grants] : table) {
    ASSERT_TRUE(name.starts_with("plugin:")) << name;
    // The group is cut out by this position, so a name without a bar must stop the test first.
    auto bar = name.find('|');
    ASSERT_NE(bar, std::string::npos) << name;
    // 7 is the length of "plugin:"; in "plugin:menu|..." the bar is at 11, which leaves the 4
    // characters "menu".
    ++per_group[name.substr(7, bar - 7)];
    for (const auto& grant : grants) {
      EXPECT_EQ(grant.window, "main");
      EXPECT_TRUE(grant.local);
    }
    // Only is_maximized is granted twice (the window default and its own permission).
    EXPECT_EQ(grants.size(), name == "plugin:window|is_maximized" ? 2u : 1u) << name;
  }
  // The counts add up to the 100 above; this map shows which group changed when the total is off.
  const std::map<std::string, int> expected = {{"app", 8},   {"dialog", 2}, {"event", 4},  {"image", 5},
                                               {"menu", 22}, {"path", 8},   {"resources", 1}, {"tray", 12},
                                               {"webview", 4}, {"window", 34}};
  EXPECT_EQ(per_group, expected);
}

TEST(Permissions, Check) {
  const auto table = grant_table();
  struct Case {
    const char* command;
    const char* window;
    bool local;
    bool allowed;
  };
  // internal_toggle_maximize and listen are not in the app's own list, so they pass only through
  // the default sets. maximize is refused although toggle_maximize is allowed, and "Minimize"
  // because names are case-sensitive. build_info passes even with local false, as the prefix is
  // tested before any grant.
  const Case cases[] = {
      {"plugin:window|minimize", "main", true, true},
      {"plugin:window|toggle_maximize", "main", true, true},
      {"plugin:window|internal_toggle_maximize", "main", true, true},
      {"plugin:window|is_maximized", "main", true, true},
      {"plugin:window|start_dragging", "main", true, true},
      {"plugin:window|set_fullscreen", "main", true, true},
      {"plugin:window|destroy", "main", true, true},
      {"plugin:event|listen", "main", true, true},
      {"plugin:dialog|open", "main", true, true},
      {"plugin:dialog|save", "main", true, true},
      {"plugin:window|maximize", "main", true, false},
      {"plugin:window|set_title", "main", true, false},
      {"plugin:window|Minimize", "main", true, false},
      {"plugin:updater|check", "main", true, false},
      {"plugin:updater|download_and_install", "main", true, false},
      {"plugin:dialog|message", "main", true, false},
      {"plugin:dialog|confirm", "main", true, false},
      {"plugin:app|exit", "main", true, false},
      {"plugin:window|minimize", "other", true, false},
      {"plugin:window|minimize", "main", false, false},  // a page of another origin
      {"plugin:dialog|open", "main", false, false},
      {"update_check", "main", true, true},  // app commands are not checked
      {"build_info", "main", false, true},
  };
  for (const auto& c : cases) {
    auto refusal = check_permission(table, c.command, c.window, c.local);
    if (c.allowed) {
      EXPECT_EQ(refusal, std::nullopt) << c.command;
    } else {
      EXPECT_EQ(refusal, "Command " + std::string(c.command) + " not allowed by ACL") << c.command;
    }
  }
}

}  // namespace
