// The command line's PDF is opened while the window loads; `open_pdf` for
// exactly that path takes the answer over instead of opening it again.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ostrane/shell/commands.h"
#include "ostrane/shell/setup.h"
#include "velmo/base/json/parse.h"
#include "velmo/base/shell_test_util.h"
#include "velmo/pdf/pdf_from_objects.h"

namespace ostrane::shell {
namespace {

namespace fs = std::filesystem;
using velmo::testing::TempDir;

std::string one_page_pdf() {
  return velmo::pdf::testing::pdf_from_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                                                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
}

// The id in an open_pdf reply, or the error text as the failure.
std::uint64_t opened_id(const platform::Reply& reply) {
  EXPECT_EQ(reply.kind, platform::Reply::Kind::Json) << reply.data;
  auto value = velmo::json::parse_strict(reply.data);
  if (!value) return 0;
  const velmo::json::JsonValue* id = value->find("id");
  if (!id) return 0;
  return velmo::json::read_u64(*id).value_or(0);
}

TEST(PreOpen, TheCommandLinePdfIsOpenedOnceAndOnlyAnExactCallTakesItOver) {
  TempDir home;
  const fs::path plan = home / "Site plan.pdf";
  const fs::path other = home / "other.pdf";
  velmo::testing::write_file(plan, one_page_pdf());
  velmo::testing::write_file(other, one_page_pdf());
  const std::string config = (home / "config").string();
  auto app = setup_app(SetupInputs{
      .identifier = "com.quennid.ostrane.test",
      .args = {"ostrane", plan.string()},
      .program_folder = TEST_BUILD_DIR,
      .resource_folder = TEST_BUILD_DIR,
      .env = [&](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "XDG_CONFIG_HOME") return config;
        return velmo::shell::process_env(name);
      },
  });
  ASSERT_TRUE(app) << app.error();
  CommandEnv env{.app = app->get()};
  auto open = [&](const std::string& args) {
    auto parsed = velmo::json::parse_strict(args);
    EXPECT_TRUE(parsed) << args;
    return opened_id(commands::open_pdf(env, CommandCall{"open_pdf", *parsed}));
  };
  const std::string plan_text = nlohmann::json(plan.string()).dump();

  // The pre-open took id 1 at start-up. Another path, the same path in other
  // letters or with a password open normally and leave the pre-open waiting.
  EXPECT_EQ(open(fmt::format(R"({{"path":{}}})", nlohmann::json(other.string()).dump())), 2u);
  EXPECT_EQ(open(fmt::format(R"({{"path":{},"password":"pw"}})", plan_text)), 3u);
  // The exact call gets the pre-opened document: no second open, no new id.
  EXPECT_EQ(open(fmt::format(R"({{"path":{}}})", plan_text)), 1u);
  EXPECT_EQ(open(fmt::format(R"({{"path":{},"password":null}})", plan_text)), 4u);
}

}  // namespace
}  // namespace ostrane::shell
