// After a save the document is clean; undoing past the save point and then
// making a new step leaves the saved state unreachable, so the document
// stays dirty even when the cursor comes back to the same count.
#include <gtest/gtest.h>

#include "velmo/markup/doc_meta.h"
#include "velmo/markup/markup_test_doc.h"
#include "velmo/save/save_pipeline.h"
#include "velmo/save/save_test_support.h"

namespace velmo::pdf {
namespace {

// Markup steps that write nothing and relink nothing: the read-back's record
// of the saved state is what this test looks at.
MarkupFileSteps accepting_steps() {
  MarkupFileSteps steps;
  steps.write_update = [](auto&&...) -> std::expected<std::optional<std::vector<std::uint8_t>>, std::string> {
    return std::nullopt;
  };
  steps.relink = [](auto&&...) -> std::expected<void, std::string> { return {}; };
  return steps;
}

TEST(SaveDirty, FollowsTheSavedPositionOfTheJournal) {
  markup::testing::TestDoc doc(1);
  const std::filesystem::path dir = testing::fresh_dir("dirty");
  const std::filesystem::path file = dir / "site.pdf";
  testing::spit(file, testing::small_pdf());
  doc.session().path = file.string();
  const char* draft = R"({"kind":"rect","page":0,"geom":{"t":"rect","r":[10,10,50,50]}})";
  doc.add(draft);
  doc.add(draft);
  EXPECT_TRUE(markup::doc_meta(doc.session()).dirty);

  WriteRequest request;
  const std::string bytes = testing::small_pdf();
  request.doc_bytes.assign(bytes.begin(), bytes.end());
  request.versions_root = dir / "versions";
  auto saved = write_pdf_file(doc.session(), std::move(request), accepting_steps());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_FALSE(saved->meta.dirty);

  doc.ok(R"({"kind":"undo"})");
  EXPECT_TRUE(markup::doc_meta(doc.session()).dirty);
  doc.ok(R"({"kind":"redo"})");
  EXPECT_FALSE(markup::doc_meta(doc.session()).dirty);  // back at the saved state

  doc.ok(R"({"kind":"undo"})");
  doc.add(draft);  // a new step where the saved one was: that state is gone
  EXPECT_EQ(doc.session().store.cursor, 2u);
  EXPECT_TRUE(markup::doc_meta(doc.session()).dirty);
}

}  // namespace
}  // namespace velmo::pdf
