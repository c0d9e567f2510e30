// The setup window's answers that need no window: the context record, the
// page's policy and what the page may call.
#include <gtest/gtest.h>

#include "setup/setup_commands.h"
#include "setup/setup_config.h"

namespace tallox::setup {
namespace {

TEST(SetupContext, KeepsItsKeyOrderAndAnswersNullForADamagedVersionsRecord) {
  EXPECT_EQ(context_json(Product::Velmo, "{\"ostrane\":\"0.1.3\",\"velmo\":\"0.2.1\"}\n", false, true),
            R"({"preselect":"velmo","versions":{"ostrane":"0.1.3","velmo":"0.2.1"},"installed":{"ostrane":false,"velmo":true}})");
  for (const char* damaged : {"{\"ostrane\":\"0.1.3\"", "", "velmo 0.2.1"})
    EXPECT_EQ(context_json(Product::Ostrane, damaged, true, false),
              R"({"preselect":"ostrane","versions":null,"installed":{"ostrane":true,"velmo":false}})")
        << damaged;
}

TEST(SetupConfig, ThePolicyHasItsFiveDirectivesAndThePageOnlyItsWindowOperations) {
  const std::vector<std::string> hashes = {"'sha256-a'", "'sha256-b'"};
  EXPECT_EQ(setup_content_security_policy(hashes, "http://127.0.0.1:5"),
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
            "script-src 'self' 'sha256-a' 'sha256-b'; connect-src ipc: http://127.0.0.1:5");
  for (const char* allowed : {"plugin:window|show", "plugin:window|minimize", "plugin:window|close",
                              "plugin:window|start_dragging", "plugin:window|is_visible", "plugin:event|listen",
                              "context", "install"})
    EXPECT_EQ(setup_permission(allowed, "main", true), std::nullopt) << allowed;
  for (const char* refused : {"plugin:window|destroy", "plugin:window|set_fullscreen", "plugin:dialog|open",
                              "plugin:window|toggle_maximize"})
    EXPECT_EQ(setup_permission(refused, "main", true), "Command " + std::string(refused) + " not allowed by ACL");
  EXPECT_NE(setup_permission("plugin:window|show", "other", true), std::nullopt);
  EXPECT_NE(setup_permission("plugin:window|show", "main", false), std::nullopt);
}

}  // namespace
}  // namespace tallox::setup
