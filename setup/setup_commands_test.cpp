// The setup window's answers that need no window: the context record, the
// page's policy and what the page may call.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "setup/setup_commands.h"
#include "setup/page_permissions.h"
#include "setup/setup_config.h"

namespace tallox::setup {
namespace {

// The answer is compared as text, not as parsed JSON, because key order is part of what is
// checked. The line break after the versions record disappears, since the record is parsed and
// written anew.
TEST(SetupContext, KeepsItsKeyOrderAndAnswersNullForADamagedVersionsRecord) {
  EXPECT_EQ(context_json(Product::Velmo, "{\"ostrane\":\"0.1.3\",\"velmo\":\"0.2.1\"}\n", false, true),
            R"({"preselect":"velmo","versions":{"ostrane":"0.1.3","velmo":"0.2.1"},"installed":{"ostrane":false,"velmo":true}})");
  // A record cut off before its closing brace, an empty one and plain text.
  for (const char* damaged : {"{\"ostrane\":\"0.1.3\"", "", "velmo 0.2.1"})
    EXPECT_EQ(context_json(Product::Ostrane, damaged, true, false),
              R"({"preselect":"ostrane","versions":null,"installed":{"ostrane":true,"velmo":false}})")
        << damaged;
}

TEST(SetupConfig, ThePolicyHasItsFiveDirectivesInOrder) {
  const std::vector<std::string> hashes = {"'sha256-a'", "'sha256-b'"};
  // The hashes follow 'self' in the order given, and the channel's origin follows "ipc:".
  EXPECT_EQ(setup_content_security_policy(hashes, "http://127.0.0.1:5"),
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
            "script-src 'self' 'sha256-a' 'sha256-b'; connect-src ipc: http://127.0.0.1:5");
}

// The shell's nine default sets and the five window operations beyond them:
// 97 operations, for the window "main" and its own page only.
TEST(SetupPermissions, ThePageMayCallTheDefaultSetsAndFiveWindowOperationsAndNothingElse) {
  const velmo::ui::GrantTable table = setup_grant_table();
  std::map<std::string, int> per_group;
  for (const auto& [command, grants] : table) {
    ASSERT_TRUE(command.starts_with("plugin:")) << command;
    // 7 is the length of "plugin:". In "plugin:app|version" the bar is at index 10, so 3
    // characters are taken: "app".
    per_group[command.substr(7, command.find('|') - 7)]++;
    // A second grant would mean that one of the added window operations is already in a default
    // set.
    EXPECT_EQ(grants.size(), 1u) << command << " is granted twice";
  }
  // The counts add up to the 97 checked below: 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 33. A shell whose
  // default sets change fails here, which shows the group concerned.
  const std::map<std::string, int> expected = {{"app", 8},   {"event", 4},     {"image", 5},
                                                {"menu", 22},  {"path", 8},      {"resources", 1},
                                                {"tray", 12},  {"webview", 4},   {"window", 28 + 5}};
  EXPECT_EQ(per_group, expected);
  EXPECT_EQ(table.size(), 97u);

  // nullopt means allowed; otherwise the result is the refusal text.
  const auto check = [&](std::string_view command, std::string_view label, bool local) {
    return velmo::ui::check_permission(table, command, label, local);
  };
  // "context" and "install" lack the "plugin:" prefix and pass although the table has no entry for
  // them, so the checks with another window and a remote page are left out for these two.
  for (const char* allowed : {"plugin:window|show", "plugin:window|minimize", "plugin:window|close",
                              "plugin:window|set_focus", "plugin:window|start_dragging",
                              "plugin:window|internal_toggle_maximize", "plugin:window|is_visible",
                              "plugin:event|listen", "plugin:app|version", "plugin:path|join", "plugin:tray|new",
                              "plugin:webview|webview_size", "context", "install"}) {
    EXPECT_EQ(check(allowed, "main", true), std::nullopt) << allowed;
    if (std::string_view(allowed).starts_with("plugin:")) {
      EXPECT_NE(check(allowed, "other", true), std::nullopt) << "another window may not call " << allowed;
      EXPECT_NE(check(allowed, "main", false), std::nullopt) << "a remote page may not call " << allowed;
    }
  }
  // The last name ends in a space and must be refused, so names have to match exactly.
  // toggle_maximize is refused although internal_toggle_maximize is allowed above: a grant covers
  // one operation, not its relatives.
  for (const char* refused : {"plugin:window|destroy", "plugin:window|set_fullscreen", "plugin:window|maximize",
                              "plugin:window|toggle_maximize", "plugin:window|set_size", "plugin:dialog|open",
                              "plugin:webview|create_webview", "plugin:app|app_hide", "plugin:window|show "})
    EXPECT_EQ(check(refused, "main", true), "Command " + std::string(refused) + " not allowed by ACL");
}

}  // namespace
}  // namespace tallox::setup
