/*
 * Checks both searches and their JSON on small PDFs built in memory. The find bar's search is
 * tested for the bounds of a run, its options, the context round a hit and odd queries; the plain
 * search for its empty-query error and its 1/8-point grid. Hit boxes are held against those of
 * poppler's pdftotext, a second reader, on several sheets and rotations. The last tests hold one
 * answer against another: split run against single process, and direct text against JSON tree.
 */
#include "ostrane/text/find_text.h"

#include <cstdio>
#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "ostrane/text/reading_test_support.h"

namespace ostrane::text {
namespace {
using namespace ostrane::testing;

// Page i of n says "Sheet i DOOR".
velmo::pdfium::Document numbered_sheets(int n) {
  std::vector<PageSpec> pages;
  for (int i = 0; i < n; ++i) pages.push_back({text_lines({"Sheet " + std::to_string(i) + " DOOR"})});
  return load_pdf(pdf_with_pages(pages));
}

// Takes the hits of either search, as it needs nothing but their page member.
std::vector<std::uint32_t> hit_pages(const auto& hits) {
  std::vector<std::uint32_t> out;
  for (const auto& hit : hits) out.push_back(hit.page);
  return out;
}

// The end is exclusive, like next in the results: page_range(80, 100) is 80 to 99.
std::vector<std::uint32_t> page_range(std::uint32_t first, std::uint32_t end) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = first; i < end; ++i) out.push_back(i);
  return out;
}

TEST(FindText, RunsCoverTheirPagesAndSayWhereTheNextStarts) {
  const auto doc = numbered_sheets(100);
  const auto uids = uids_for(100);
  struct Case {
    std::string name;
    std::uint32_t from, count, next;
    std::vector<std::uint32_t> pages;
  } cases[] = {
      {"the first run", 0, 40, 40, page_range(0, 40)},
      {"the last run ends at the total", 80, 40, 100, page_range(80, 100)},
      {"count 0 makes no progress", 7, 0, 7, {}},
      {"from past the end", 150, 10, 100, {}},
      {"from the largest page number does not wrap", 4294967295u, 1, 100, {}},
      {"a count that would overflow", 95, 4294967295u, 100, page_range(95, 100)},
  };
  for (const auto& c : cases) {
    // The braces fill FindQuery in field order: query, match_case, whole_word, from, count. Each
    // page holds DOOR once, so the hit pages are exactly the pages searched.
    auto found = find_text_hits(test_pdfium(), doc.get(), uids, {"door", false, false, c.from, c.count});
    ASSERT_TRUE(found) << c.name << ": " << found.error();
    EXPECT_EQ(hit_pages(found->hits), c.pages) << c.name;
    EXPECT_EQ(found->next, c.next) << c.name;
    EXPECT_EQ(found->total, 100u) << c.name;
    // The uid has to be that of the page in the whole document, not of its place in the run, which
    // matters when from is not 0.
    for (const auto& hit : found->hits) EXPECT_EQ(hit.uid, uids[hit.page]) << c.name;
  }
}

TEST(FindText, OptionsDecideWhatMatches) {
  // The line holds the word three times: inside concatenate, as Cat and as cat. Whole words drop
  // the first, kept case drops the second.
  const auto doc = load_pdf(pdf_with_pages({{text_lines({"concatenate Cat cat"})}}));
  const auto uids = uids_for(1);
  struct Case {
    std::string name;
    bool match_case, whole_word;
    std::vector<std::string> befores;
  } cases[] = {
      {"inside words, any case", false, false, {"con", "concatenate ", "concatenate Cat "}},
      {"whole words only", false, true, {"concatenate ", "concatenate Cat "}},
      {"case kept", true, false, {"con", "concatenate Cat "}},
      {"both", true, true, {"concatenate Cat "}},
  };
  for (const auto& c : cases) {
    auto found = find_text_hits(test_pdfium(), doc.get(), uids, {"cat", c.match_case, c.whole_word, 0, 1});
    ASSERT_TRUE(found) << c.name;
    std::vector<std::string> befores;
    // The text before a hit tells which of the three it is, since two of them read the same.
    for (const auto& hit : found->hits) befores.push_back(hit.before);
    EXPECT_EQ(befores, c.befores) << c.name;
  }
}

TEST(FindText, ContextIsFortyCharactersWithLineBreaksAsSpaces) {
  const std::string long_line(60, 'x');
  // The words before the needle are fewer than forty characters, so that side reaches back to the
  // start of the page, while the sixty x's are enough to cut the other side short.
  const auto doc = load_pdf(pdf_with_pages({{text_lines({"first line", "needle " + long_line}, 72, 700, 8)}}));
  const auto uids = uids_for(1);
  auto found = find_text_hits(test_pdfium(), doc.get(), uids, {"needle", false, false, 0, 1});
  ASSERT_TRUE(found);
  ASSERT_EQ(found->hits.size(), 1u);
  const FindHit& hit = found->hits[0];
  EXPECT_EQ(hit.before, "first line ");  // the line end is one space
  EXPECT_EQ(hit.text, "needle");
  // The space after the needle counts towards the forty: 1 + 39.
  EXPECT_EQ(hit.after, " " + std::string(39, 'x'));
  auto first = find_text_hits(test_pdfium(), doc.get(), uids, {"first", false, false, 0, 1});
  ASSERT_TRUE(first);
  ASSERT_EQ(first->hits.size(), 1u);
  EXPECT_EQ(first->hits[0].before, "");
  // Sixty is a multiple of four, so the last match ends on the page's last character and nothing
  // can follow it.
  auto last = find_text_hits(test_pdfium(), doc.get(), uids, {"xxxx", false, false, 0, 1});
  ASSERT_TRUE(last);
  ASSERT_FALSE(last->hits.empty());
  EXPECT_EQ(last->hits.back().after, "");
}

TEST(FindText, OddQueriesFindNothingWithoutFailing) {
  const auto doc = numbered_sheets(2);
  const auto uids = uids_for(2);
  // An empty query, one far longer than the page text, bytes that are not UTF-8 and a word the
  // sheets do not hold. Unlike in search_doc, the empty one is no error.
  for (const std::string& query : {std::string(), std::string(10'000, 'q'), std::string("\xff\xfe"),
                                   std::string("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d")}) {
    auto found = find_text_hits(test_pdfium(), doc.get(), uids, {query, false, false, 0, 2});
    ASSERT_TRUE(found) << found.error();
    EXPECT_TRUE(found->hits.empty());
    // The run still moves on without a hit; a caller that loops on next would otherwise stay on
    // the same pages.
    EXPECT_EQ(found->next, 2u);
  }
}

TEST(Search, EmptyQueryFailsOnlyWhenAPageIsSearched) {
  const auto doc = numbered_sheets(3);
  const auto uids = uids_for(3);
  auto searched = search_doc(test_pdfium(), doc.get(), uids, "", 0, 3);
  ASSERT_FALSE(searched);
  EXPECT_EQ(searched.error(), "TextSearchTargetIsEmpty");
  // From 5 in three pages gives next = min(3, 8) = 3, so no page is searched and the empty query
  // is not noticed.
  auto beyond = search_doc(test_pdfium(), doc.get(), uids, "", 5, 3);
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->next, 3u);
  EXPECT_TRUE(beyond->hits.empty());
}

TEST(Search, HitsAreInEighthsOfAPointAndCaseIsIgnored) {
  const auto doc = numbered_sheets(3);
  const auto uids = uids_for(3);
  auto searched = search_doc(test_pdfium(), doc.get(), uids, "DoOr", 0, 3);
  ASSERT_TRUE(searched) << searched.error();
  EXPECT_EQ(hit_pages(searched->hits), page_range(0, 3));
  for (const auto& hit : searched->hits) {
    ASSERT_FALSE(hit.rects.empty());
    // Multiplying a float by 8 is exact, so a value off the 1/8 grid would differ from its rounded
    // self.
    for (float v : hit.rects[0]) EXPECT_EQ(v * 8, std::round(v * 8));
  }
  // A result made by hand pins the member order and the number form: 1.5 keeps its fraction, 2 is
  // written without one.
  EXPECT_EQ(written(search_result_json({{{7, 0, {{1.5f, 2, 3, 4}}}}, 1, 1})),
            R"({"hits":[{"uid":7,"page":0,"rects":[[1.5,2,3,4]]}],"next":1,"total":1})");
}

// Word boxes as poppler's pdftotext -bbox reads them: x0, y0, x1, y1 in the
// crop box as displayed, y downward.
std::vector<std::array<double, 4>> poppler_word_boxes(const std::string& bytes, const std::string& word) {
  const auto pdf = scratch_dir() / "bbox.pdf";
  const auto html = scratch_dir() / "bbox.html";
  // The stream is a temporary, closed at the end of this statement, so the bytes are on file
  // before pdftotext opens it.
  std::ofstream(pdf, std::ios::binary) << bytes;
  const std::string command = "pdftotext -cropbox -bbox '" + pdf.string() + "' '" + html.string() + "'";
  // The tool has to be on the PATH; without it the status is not 0 and the check fails here.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(html);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::array<double, 4>> out;
  // The numbers are digits and dots only, so a box with a negative coordinate would not be found;
  // the sheets below place the word inside the visible page.
  const std::regex line(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
    if ((*it)[5] == word) out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  return out;
}

TEST(FindText, HitsLandOnTheWordOnEverySheetAndRotation) {
  struct Sheet {
    std::string name, box;
    double x, y;
  } sheets[] = {
      {"A4", "/MediaBox [0 0 595 842]", 100, 700},
      {"A1", "/MediaBox [0 0 1684 2384]", 900, 300},
      {"36 x 24 in", "/MediaBox [0 0 2592 1728]", 2000, 100},
      {"offset media box", "/MediaBox [-300 200 300 1000]", -200, 600},
      {"crop box inside the media box", "/MediaBox [0 0 842 595] /CropBox [100 50 700 500]", 300, 200},
  };
  for (const Sheet& sheet : sheets) {
    // Five sheets in four rotations make twenty documents; the label in each check names the one
    // that failed.
    for (int rotation : {0, 90, 180, 270}) {
      const std::string label = sheet.name + " turned " + std::to_string(rotation);
      const std::string bytes = pdf_with_pages(
          {{text_lines({"GATE VALVE"}, sheet.x, sheet.y), sheet.box + " /Rotate " + std::to_string(rotation)}});
      const auto doc = load_pdf(bytes);
      const auto uids = uids_for(1);
      auto found = find_text_hits(test_pdfium(), doc.get(), uids, {"VALVE", true, true, 0, 1});
      ASSERT_TRUE(found) << label;
      ASSERT_EQ(found->hits.size(), 1u) << label;
      ASSERT_EQ(found->hits[0].rects.size(), 1u) << label;
      // ViewBox is x, y, width, height while poppler gives two corners, so centres and extents are
      // worked out differently on the two sides.
      const ViewBox r = found->hits[0].rects[0];
      const auto poppler = poppler_word_boxes(bytes, "VALVE");
      ASSERT_EQ(poppler.size(), 1u) << label;
      const auto& p = poppler[0];
      // The same word: centres within three points (poppler's boxes run from
      // the font's descent to its ascent, PDFium's round the glyphs), extents
      // within four.
      EXPECT_NEAR(r[0] + r[2] / 2, (p[0] + p[2]) / 2, 3.0) << label;
      EXPECT_NEAR(r[1] + r[3] / 2, (p[1] + p[3]) / 2, 3.0) << label;
      // The longer side is the word's length whichever way the sheet is turned; at 90 and 270 it
      // is the height.
      EXPECT_NEAR(std::max(r[2], r[3]), std::max(p[2] - p[0], p[3] - p[1]), 4.0) << label;
    }
  }
}

// Forked children search the first parts of a run on their copies of the
// document, edits not saved included: the answer is the one process's.
TEST(FindText, ARunSplitAmongProcessesFindsWhatOneProcessFinds) {
  std::vector<PageSpec> pages;
  for (int i = 0; i < 40; ++i) {
    // Every fourth sheet has three lines with the word in different cases and inside Doorway, so
    // the options below pick different hits.
    const std::string lines = i % 4 == 0 ? text_lines({"Sheet " + std::to_string(i) + " DOOR", "door LINE", "A4 Doorway"})
                                         : text_lines({"Sheet " + std::to_string(i) + " WALL"});
    pages.push_back({lines, i % 3 == 0 ? "/MediaBox [0 0 612 792] /Rotate 270" : "/MediaBox [0 0 612 792]"});
  }
  const auto doc = load_pdf(pdf_with_pages(pages));
  const auto& pdf = test_pdfium();
  pdf->FPDFPage_Delete(doc.get(), 0);
  // The first deletion has moved the pages down by one, so index 10 is sheet 11. Sheets 0 and 11
  // are gone and 38 are left.
  pdf->FPDFPage_Delete(doc.get(), 10);
  // Index 3 is now sheet 4, one of those with doors. The turn exists only in memory, so children
  // working from the original bytes would give other boxes.
  auto turned = velmo::pdfium::load_page(pdf, doc.get(), 3);
  ASSERT_TRUE(turned);
  pdf->FPDFPage_SetRotation(turned->get(), 1);
  const auto uids = uids_for(38);
  // The third query starts and stops inside the document, and "line a4" has to match across a line
  // end.
  const FindQuery queries[] = {
      {"door", false, false, 0, 38},    {"door", true, true, 0, 38},     {"Door", true, false, 2, 30},
      {"line a4", false, false, 1, 37}, {"sheet 3", false, false, 0, 38},
  };
  for (const FindQuery& query : queries) {
    const std::string label = query.query + " from " + std::to_string(query.from);
    // One process gives the reference; the second call allows up to four.
    auto one = find_text_hits(pdf, doc.get(), uids, query, 1);
    auto split = find_text_hits(pdf, doc.get(), uids, query, 4);
    ASSERT_TRUE(one && split) << label;
    // Two empty answers would be equal as well, so each query has to find something for the
    // comparison to mean anything.
    EXPECT_FALSE(one->hits.empty()) << label;
    EXPECT_EQ(written(find_result_json(*split)), written(find_result_json(*one))) << label;
  }
}

TEST(FindText, ResultJsonKeepsMemberOrderAndShortFloats) {
  // The second hit has no rectangles and empty context: the members are still written, as [] and
  // "".
  FindResult result{{{9, 2, {{0.1f, 2, 3, 4}}, "a", "b", "c"}, {9, 2, {}, "", "x", ""}}, 3, 10};
  EXPECT_EQ(written(find_result_json(result)),
            R"({"hits":[{"uid":9,"page":2,"rects":[[0.1,2,3,4]],"before":"a","text":"b","after":"c"},)"
            R"({"uid":9,"page":2,"rects":[],"before":"","text":"x","after":""}],"next":3,"total":10})");
}

// The answers are written as text straight from the hits; the text is the
// tree's, whatever the hits hold.
TEST(FindText, ResultTextIsTheTreesText) {
  // Values where two number writers could part ways: negative zero, very small and very large
  // ones, whole numbers, and infinity and NaN, which JSON has no numbers for.
  const float awkward[] = {0.1f, -0.0f, 1e-7f, 612.0f, 16777216.0f, -2.375f, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), 3.4028235e38f};
  std::vector<ViewBox> boxes;
  // The negated value and the third add the other sign and long fractions: 0.1 also gives -0.1 and
  // about 0.0333.
  for (float v : awkward) boxes.push_back({v, -v, v / 3, 1});
  // The strings hold quotes, a backslash, control characters, a four-byte character and a byte
  // that is not UTF-8. The uid 4000000000 lies above the signed 32-bit range and would turn
  // negative in a writer that used int.
  const FindResult found{{{9, 2, boxes, "a \"q\" \\", "b\t\x01", "é \xF0\x9F\x98\x80 \xff"},
                          {9, 2, {}, "", "x", ""},
                          {4'000'000'000u, 7, {boxes[0]}, "\n", "", "\x7f"}},
                         3,
                         10};
  EXPECT_EQ(find_result_text(found), written(find_result_json(found)));
  EXPECT_EQ(find_result_text({}), written(find_result_json({})));
  const SearchResult searched{{{7, 0, boxes}, {8, 1, {boxes[2]}}}, 2, 2};
  EXPECT_EQ(search_result_text(searched), written(search_result_json(searched)));
}

}  // namespace
}  // namespace ostrane::text
