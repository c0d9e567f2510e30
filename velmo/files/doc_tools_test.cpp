// The document tools' state as the protection and compression edits leave it.
#include <gtest/gtest.h>

#include "velmo/doc/pages.h"
#include "velmo/files/doc_tools.h"
#include "velmo/files/files_test_support.h"
#include "velmo/pdf/engine_doc.h"

namespace velmo::files {
namespace {
using namespace testing;

// Applies the edits in order, stops at the first that fails, and returns the state as JSON text. A
// failure returns its error text instead, so the caller's comparison shows the reason. The edits
// stay on the open document and carry over to the next call.
std::string tools_after(pdf::DocId doc, std::vector<pdf::DocOp> ops) {
  auto state = engine().with_doc<std::string>(doc, [ops = std::move(ops)](pdf::EngineDoc& d) -> pdf::EngineResult<std::string> {
    for (const pdf::DocOp& op : ops)
      if (auto applied = doc::apply_doc_op(d, op); !applied) return std::unexpected(applied.error());
    return doc_tools_job(d).dump();
  });
  return state ? *state : state.error();
}

pdf::SecurityPlan protection(std::string user, std::string owner) {
  pdf::SecurityPlan plan;
  plan.kind = pdf::SecurityPlan::Kind::set;
  plan.value.userPassword = std::move(user);
  plan.value.ownerPassword = std::move(owner);
  return plan;
}

// The steps build on each other, so their order matters: the protection set in the second call
// must still show in the third and fourth.
TEST(DocTools, FollowsTheProtectionAndCompressionEdits) {
  const auto doc = static_cast<pdf::DocId>(open_ok(write_file("tools.pdf", numbered_pages(1))));
  EXPECT_EQ(tools_after(doc, {}),
            R"({"encrypted":false,"protect":"keep","openPassword":false,"restricted":false,"optimize":null,"mail":true})");
  // An empty user password with an owner password restricts the file without asking for a password
  // on opening, so only `restricted` is true.
  EXPECT_EQ(tools_after(doc, {pdf::DocOp{pdf::op::SetSecurity{protection("", "boss")}}}),
            R"({"encrypted":false,"protect":"set","openPassword":false,"restricted":true,"optimize":null,"mail":true})");
  EXPECT_EQ(tools_after(doc, {pdf::DocOp{pdf::op::SetCompress{pdf::Optimize{true}}}}),
            R"({"encrypted":false,"protect":"set","openPassword":false,"restricted":true,"optimize":{"linearize":true},"mail":true})");
  // An empty choice takes the compression back to null and leaves the protection alone.
  EXPECT_EQ(tools_after(doc, {pdf::DocOp{pdf::op::SetCompress{std::nullopt}}}),
            R"({"encrypted":false,"protect":"set","openPassword":false,"restricted":true,"optimize":null,"mail":true})");
}

TEST(DocTools, AProtectedFileWithRemovalChosen) {
  const auto doc = static_cast<pdf::DocId>(open_ok(write_file("tools-locked.pdf", with_password(numbered_pages(1), "pw")), "pw"));
  pdf::SecurityPlan remove;
  remove.kind = pdf::SecurityPlan::Kind::remove;
  // `encrypted` stays true because it tells how the file was opened; the removal applies to the
  // next save only.
  EXPECT_EQ(tools_after(doc, {pdf::DocOp{pdf::op::SetSecurity{remove}}}),
            R"({"encrypted":true,"protect":"remove","openPassword":false,"restricted":false,"optimize":null,"mail":true})");
}

}  // namespace
}  // namespace velmo::files
