// Listing a document's redaction marks as the front end gets them.
#include "velmo/doc/redact/redaction_marks.h"

#include <gtest/gtest.h>

#include "velmo/doc/redact/redact_commands.h"
#include "velmo/doc/redact/redact_test_support.h"

namespace velmo::doc::redact {
namespace {

using namespace testing;

// Six annotations go in and three come out: a Redact, an app highlight, and one on a rotated
// second page.
TEST(RedactionMarks, ListsRedactAndAppMarksWithLabelsAndLeavesOutTheRest) {
  const std::size_t first = first_extra_object(2);
  // The first Rect has its left and right swapped, so it must be put in order: x from 100 to 300,
  // and top at 842 - 200 = 642. The third misses the exact spec start by one space, the fourth has
  // no spec, and the fifth is hidden by flag 2.
  const std::vector<std::string> annots{
      "<< /Type /Annot /Subtype /Redact /Rect [300 100 100 200] /OverlayText (  From elsewhere  ) >>",
      redact_highlight({10, 20, 110, 40}, "  Case 12  ", "zk-1"),
      "<< /Type /Annot /Subtype /Highlight /Rect [0 0 5 5] /ZkSpec ({\"kind\": \"redact\",\"rects\":[]}) >>",
      "<< /Type /Annot /Subtype /Highlight /Rect [0 0 5 5] >>",
      "<< /Type /Annot /Subtype /Redact /F 2 /Rect [0 0 5 5] >>",
      redact_highlight({100, 700, 200, 750}, "   "),
  };
  // The first five annotations belong to page one, the sixth to page two.
  const fs::path file = write_file(
      "marks-list.pdf",
      pdf_with_pages({PageSpec{"", "/MediaBox [0 0 595 842] " + annots_entry(first, 5)},
                      PageSpec{"", "/MediaBox [0 0 595 842] /Rotate 90 " + annots_entry(first + 5, 1)}},
                     "", annots));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto listed = redaction_marks(engine(), doc);
  ASSERT_TRUE(listed) << listed.error();
  // The last entry has no label key, because its label was three spaces.
  EXPECT_EQ(listed->dump(),
            R"([{"uid":1,"page":0,"id":"#0","rect":[100.0,642.0,200.0,100.0],"rects":[[100.0,642.0,200.0,100.0]],)"
            R"("label":"From elsewhere"},)"
            R"({"uid":1,"page":0,"id":"zk-1","rect":[10.0,802.0,100.0,20.0],"rects":[[10.0,802.0,100.0,20.0]],)"
            R"("label":"Case 12"},)"
            // Shown a quarter turn clockwise: page (x, y) at (y, x), width and height swapped.
            R"({"uid":2,"page":1,"id":"#0","rect":[700.0,100.0,50.0,100.0],"rects":[[700.0,100.0,50.0,100.0]]}])");
  // Listing marks applies nothing, so there is no report yet.
  auto report = redaction_report(engine(), doc);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->is_null());
  // An unknown document is an error, not an empty list.
  EXPECT_FALSE(redaction_marks(engine(), 9999));
  close_doc(engine(), doc);
}

}  // namespace
}  // namespace velmo::doc::redact
