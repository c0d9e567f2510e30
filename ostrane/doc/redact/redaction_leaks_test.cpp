// Redaction that leaks nothing: a word broken by a hyphen is marked and
// counted whole; what only the marked content used (a pattern cell's text,
// a property list's actual text) leaves the file.
#include "ostrane/doc/redact/redaction_test_support.h"

namespace ostrane::edit::testing {
namespace {

// The page holds the word twice, once whole and once as "Maece-" and "nas" on two lines. Both are
// found by search, marked from the rectangles the search returned, applied and saved.
TEST(RedactionLeaks, MarkAllFindsAWordBrokenByAHyphenAndTheSavedFileHoldsItNowhere) {
  LocalEngine e;
  const fs::path file = write_file(
      "hyphen-redact.pdf",
      one_page_pdf({.content = "BT /F1 12 Tf 72 700 Td (Lorem Maecenas dolor Maece-) Tj 0 -14 Td (nas ipsum) Tj ET"}));
  const DocState doc = e.open_ok(file);
  auto found = e.call<std::string>(
      [&](pdf::Reply<std::string> r) { return pdf::request::FindText{doc.id, "Maecenas", false, false, 0, 1, std::move(r)}; });
  ASSERT_TRUE(found) << found.error();
  const auto hits = nlohmann::json::parse(*found)["hits"];
  // One hit for the whole word and one for the broken word; two halves reported apart, or the
  // broken word missed, would give another count.
  ASSERT_EQ(hits.size(), 2u) << *found;
  std::string items;
  for (const auto& hit : hits) {
    std::string rects;
    // Each rectangle grows by half a point on every side: x and y move back 0.5 and the sizes gain
    // 1, so [100,130,50,12] becomes [99.5,129.5,51,13].
    for (const auto& r : hit["rects"])
      rects += fmt::format("{}[{},{},{},{}]", rects.empty() ? "" : ",", r[0].get<float>() - 0.5f,
                           r[1].get<float>() - 0.5f, r[2].get<float>() + 1, r[3].get<float>() + 1);
    // One item per hit keeps all rectangles of a broken word in the same mark.
    items += fmt::format(R"({}{{"uid":{},"rects":[{}],"label":null}})", items.empty() ? "" : ",", doc.pages[0].uid, rects);
  }
  edit_ok(e, doc.id, fmt::format(R"({{"kind":"addRedactions","items":[{}]}})", items));
  const fs::path out = files_dir() / "hyphen-redact-out.pdf";
  ASSERT_TRUE(apply_and_save_clean(e, doc.id, kApplyBlack, out));
  const std::string text = without_spaces(page_text(out));
  // "Maece" would betray the whole word or the first half, "nas" the second half as well.
  EXPECT_EQ(text.find("Maece"), std::string::npos) << text;
  EXPECT_EQ(text.find("nas"), std::string::npos) << text;
  // The neighbours of the first hit now meet, which shows that the redaction took the word and
  // spared the text around it.
  EXPECT_NE(text.find("Loremdolor"), std::string::npos) << text;
  EXPECT_NE(text.find("ipsum"), std::string::npos) << text;
}

// Under the mark (PDF 90..310 x 290..410): what paints it, and the word only
// that held.
struct Leftover {
  const char* name;
  std::string content;
  std::string resources;
  std::vector<std::string> more;  // from object 6 on
  std::string word;
};

// Each case puts "Site plan" outside the mark and the word under it, then searches the saved
// objects as well as the page text.
TEST(RedactionLeaks, WhatOnlyTheMarkedContentUsedLeavesTheSavedFile) {
  // In the first case the page content only names the pattern; the word is drawn by object 6,
  // whose cells fill x 100..300 and y 300..400, inside the mark. In the second the word is also in
  // the page's property list, which would survive if only the shown glyphs were removed.
  const std::vector<Leftover> cases{
      {"pattern", "/Pattern cs /P1 scn 100 300 200 100 re f", "/Pattern << /P1 6 0 R >>",
       {stream_object("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 20] /XStep 100 "
                      "/YStep 20 /Resources << /Font << /F1 3 0 R >> >>",
                      "BT /F1 10 Tf 2 5 Td (KRYPTONITE) Tj ET")},
       "KRYPTONITE"},
      {"property list", "/Span /P1 BDC BT /F1 24 Tf 100 340 Td (Hollowbrook) Tj ET EMC",
       "/Properties << /P1 << /ActualText (Hollowbrook) >> >>", {}, "Hollowbrook"},
  };
  for (const Leftover& c : cases) {
    SCOPED_TRACE(c.name);
    LocalEngine e;
    const fs::path file = write_file(
        fmt::format("leftover-{}.pdf", c.name),
        one_page_pdf({.content = "BT /F1 24 Tf 72 700 Td (Site plan) Tj ET " + c.content,
                      .resources_extra = c.resources,
                      .more = c.more}));
    const DocState doc = e.open_ok(file);
    // PDF y 290..410 is 432..552 from the top of the A4 page.
    edit_ok(e, doc.id, mark_edit(doc.pages[0].uid, {{90, 432, 220, 120}}));
    const fs::path out = files_dir() / fmt::format("leftover-{}-out.pdf", c.name);
    ASSERT_TRUE(apply_and_save_clean(e, doc.id, kApplyBlack, out));
    // The word is sought in the file's objects, not just in what the page shows. Both sides are
    // lowered so that a change of case can't hide it.
    std::string objects = qdf_text(out);
    std::ranges::transform(objects, objects.begin(), [](unsigned char ch) { return std::tolower(ch); });
    std::string word = c.word;
    std::ranges::transform(word, word.begin(), [](unsigned char ch) { return std::tolower(ch); });
    EXPECT_EQ(objects.find(word), std::string::npos) << c.word << " is still in the file";
    // Equality, not a search: the text outside the mark must survive and nothing else may remain.
    EXPECT_EQ(without_spaces(page_text(out)), "Siteplan");
    // qpdf exits with 0 only without errors or warnings, so taking the resources out must leave a
    // well-formed file.
    EXPECT_EQ(run_command(fmt::format("qpdf --check '{}' >/dev/null", out.string())).first, 0);
  }
}

}  // namespace
}  // namespace ostrane::edit::testing
