// What a redacted page's resources keep: a pattern whose cell showed text
// and a property list whose actual text named the marked word go with the
// content that used them, and the saved file holds the words nowhere.
#include <gtest/gtest.h>

#include "velmo/doc/redact/redact_test_support.h"

namespace velmo::doc::redact {
namespace {

using namespace testing;

struct LeftoverCase {
  const char* name;
  std::string content;    // drawn on the page under the mark at 90..310 x 290..410
  std::string resources;  // besides Helvetica as /F1
  std::vector<std::string> objects;  // from the first extra object on, after the mark
  std::string word;       // held only by what the mark covers
};

std::vector<LeftoverCase> leftover_cases() {
  const std::size_t pattern = first_extra_object(1) + 1;
  return {
      {"tiling pattern cell",
       "/Pattern cs /P1 scn 100 300 200 100 re f",
       fmt::format("/Pattern << /P1 {} 0 R >>", pattern),
       {stream_object("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 20] /XStep 100 "
                      "/YStep 20 /Resources << /Font << /F1 3 0 R >> >>",
                      "BT /F1 10 Tf 2 5 Td (KRYPTONITE) Tj ET")},
       "KRYPTONITE"},
      {"named property list",
       "/Span /P1 BDC BT /F1 24 Tf 100 340 Td (Hollowbrook) Tj ET EMC",
       "/Properties << /P1 << /ActualText (Hollowbrook) >> >>",
       {},
       "Hollowbrook"},
  };
}

TEST(UnusedResources, WhatOnlyTheMarkedContentUsedLeavesTheSavedFile) {
  for (const LeftoverCase& c : leftover_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> objects{redact_highlight({90, 290, 310, 410})};
    objects.insert(objects.end(), c.objects.begin(), c.objects.end());
    const fs::path file = write_file(
        std::string("leftover-") + c.name + ".pdf",
        pdf_with_pages({PageSpec{"BT /F1 24 Tf 72 700 Td (Site plan) Tj ET " + c.content,
                                 "/MediaBox [0 0 595 842] " + annots_entry(first_extra_object(1), 1),
                                 "/Font << /F1 3 0 R >> " + c.resources}},
                       "", objects));
    ASSERT_NE(lower(qdf_of(file)).find(lower(c.word)), std::string::npos);
    const auto doc = static_cast<pdf::DocId>(open_ok(file));
    auto report = apply_on(doc);
    ASSERT_TRUE(report) << report.error();
    const fs::path saved = file.parent_path() / (std::string("leftover-") + c.name + " (redacted).pdf");
    Saver saver;
    auto result = saver.save(doc, file, saved);
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(result->redaction && result->redaction->file);
    EXPECT_EQ(result->redaction->file->traces, 0u);
    expect_nowhere(saved, c.word);
    EXPECT_NE(pdftotext_of(saved).find("Site plan"), std::string::npos);
    EXPECT_EQ(run_command("qpdf --check '" + saved.string() + "' >/dev/null"), 0);
    close_doc(engine(), doc);
  }
}

}  // namespace
}  // namespace velmo::doc::redact
