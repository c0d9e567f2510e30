#include "velmo/pdf/page_text.h"

#include <limits>
#include <sstream>
#include <thread>

#include "velmo/pdf/command_output.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/engine_test_support.h"
#include "velmo/pdf/text_commands.h"
#include "velmo/base/json/write.h"
#include "velmo/text/utf8.h"

namespace velmo::pdf {
namespace {
using namespace testing;

// One line of Helvetica text per entry, 40 points apart from the top.
std::string text_lines(const std::vector<std::string>& lines, double x = 72, double y = 700) {
  std::string content = fmt::format("BT /F1 20 Tf {} {} Td", x, y);
  for (std::size_t i = 0; i < lines.size(); ++i)
    content += fmt::format(" {}({}) Tj", i == 0 ? "" : "0 -40 Td ", lines[i]);
  return content + " ET";
}

DocId open_pages(const std::string& name, const std::vector<PageSpec>& pages, std::vector<std::string> more = {}) {
  return static_cast<DocId>(open_ok(write_file(name, pdf_with_pages(pages, "", std::move(more)))));
}

// Page i of n says "Sheet i DOOR".
DocId numbered_sheets(const std::string& name, int n) {
  std::vector<PageSpec> pages;
  for (int i = 0; i < n; ++i) pages.push_back({text_lines({fmt::format("Sheet {} DOOR", i)})});
  return open_pages(name, pages);
}

std::vector<std::uint32_t> hit_pages(const nlohmann::ordered_json& run) {
  std::vector<std::uint32_t> pages;
  for (const auto& hit : run["hits"]) pages.push_back(hit["page"]);
  return pages;
}

std::vector<std::uint32_t> page_range(std::uint32_t first, std::uint32_t end) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = first; i < end; ++i) out.push_back(i);
  return out;
}

TEST(Search, RunsCoverTheirPagesAndSayWhereTheNextStarts) {
  const DocId doc = numbered_sheets("fifty.pdf", 50);
  struct Case {
    std::string name, query;
    std::uint32_t from, count, next;
    std::vector<std::uint32_t> pages;
  } cases[] = {
      {"from 60 is past the end", "door", 60, 20, 50, {}},
      {"from 40, count 20 ends at the last page", "door", 40, 20, 50, page_range(40, 50)},
      {"the first run", "door", 0, 20, 20, page_range(0, 20)},
      {"count 0 searches nothing", "door", 7, 0, 7, {}},
      {"an empty query finds nothing", "", 0, 20, 20, {}},
      {"a count that would overflow", "door", 45, 4'294'967'295u, 50, page_range(45, 50)},
      {"a word on no page", "window", 0, 50, 50, {}},
  };
  for (const auto& c : cases) {
    auto run = search(engine(), doc, {c.query, c.from, c.count, false, false});
    ASSERT_TRUE(run) << c.name << ": " << run.error();
    EXPECT_EQ(hit_pages(*run), c.pages) << c.name;
    EXPECT_EQ((*run)["next"], c.next) << c.name;
    EXPECT_EQ((*run)["total"], 50) << c.name;
  }
  close_doc(engine(), doc);
}

TEST(Search, CaseWholeWordsAndTheTextAroundAHit) {
  const DocId doc = open_pages("door.pdf", {{text_lines({"DOOR D-1 and DOORWAY", "the end door"})}});
  struct Case {
    std::string name, query;
    bool match_case, whole_word;
    std::vector<std::string> texts;
  } cases[] = {
      {"lower case finds capitals", "door", false, false, {"DOOR", "DOOR", "door"}},
      {"matching case", "door", true, false, {"door"}},
      {"whole words only", "DOOR", false, true, {"DOOR", "door"}},
      {"nothing", "wall", false, false, {}},
  };
  for (const auto& c : cases) {
    auto run = search(engine(), doc, {c.query, 0, 1, c.match_case, c.whole_word});
    ASSERT_TRUE(run) << run.error();
    std::vector<std::string> texts;
    for (const auto& hit : (*run)["hits"]) texts.push_back(hit["text"]);
    EXPECT_EQ(texts, c.texts) << c.name;
  }
  auto run = search(engine(), doc, {"door", 0, 1, false, false});
  ASSERT_TRUE(run);
  const auto& hits = (*run)["hits"];
  ASSERT_EQ(hits.size(), 3u);
  // At the start of the page: nothing before; at its end: nothing after; the
  // line break between the lines reads as one space.
  EXPECT_EQ(hits[0]["before"], "");
  EXPECT_EQ(hits[0]["after"], " D-1 and DOORWAY the end door");
  EXPECT_EQ(hits[2]["before"], "DOOR D-1 and DOORWAY the end ");
  EXPECT_EQ(hits[2]["after"], "");
  // Rectangles in view space, on the first line, 20 points high at most.
  const auto& rect = hits[0]["rects"][0];
  EXPECT_NEAR(rect[0].get<double>(), 72, 2);  // the glyph's own left edge
  EXPECT_NEAR(rect[1].get<double>() + rect[3].get<double>(), 792 - 700, 1);
  EXPECT_LE(rect[3].get<double>(), 20);
  close_doc(engine(), doc);
}

TEST(Search, AMatchOverALineBreakHasOneRectanglePerLine) {
  const DocId doc = open_pages("two-lines.pdf", {{text_lines({"GRID LINE", "A4 NORTH"})}});
  auto run = search(engine(), doc, {"line a4", 0, 1, false, false});
  ASSERT_TRUE(run) << run.error();
  ASSERT_EQ((*run)["hits"].size(), 1u) << run->dump();
  const auto& hit = (*run)["hits"][0];
  EXPECT_EQ(hit["text"], "LINE A4");
  ASSERT_EQ(hit["rects"].size(), 2u);
  EXPECT_GT(hit["rects"][1][1].get<double>(), hit["rects"][0][1].get<double>() + 30);
  close_doc(engine(), doc);
}

TEST(Search, HitsStopNearTheCapAndLaterPagesAddTheirFirst) {
  // 10,000 hits a page: the second page reaches the cap, the third adds one.
  std::string many;
  for (int i = 0; i < 10'000; ++i) many += "x ";
  const std::string content = "BT /F1 2 Tf 0 790 Td 2 TL " + [&] {
    std::string lines;
    for (int row = 0; row < 100; ++row) lines += "(" + many.substr(0, 200) + ") '";
    return lines;
  }() + " ET";
  const DocId doc = open_pages("many.pdf", {{content}, {content}, {content}});
  auto run = search(engine(), doc, {"x", 0, 3, false, false});
  ASSERT_TRUE(run) << run.error();
  const auto pages = hit_pages(*run);
  ASSERT_EQ(pages.size(), kMaxSearchHits + 1);
  EXPECT_EQ(std::count(pages.begin(), pages.end(), 2u), 1);
  close_doc(engine(), doc);
}

// A run searched by one process and split among several, on the engine
// thread with the document as it stands.
std::pair<nlohmann::ordered_json, nlohmann::ordered_json> one_and_split(DocId doc, const SearchQuery& query,
                                                                        std::size_t processes,
                                                                        void (*edit)(EngineDoc&) = nullptr) {
  auto runs = engine().with_doc<std::pair<SearchRun, SearchRun>>(
      doc, [&](EngineDoc& d) -> EngineResult<std::pair<SearchRun, SearchRun>> {
        if (edit) edit(d);
        auto one = match_page_text(d.pdf, d.handle(), query, 1);
        auto split = match_page_text(d.pdf, d.handle(), query, processes);
        if (!one || !split) return std::unexpected(one ? split.error() : one.error());
        return std::pair{std::move(*one), std::move(*split)};
      });
  if (!runs) {
    ADD_FAILURE() << runs.error();
    return {};
  }
  return {search_run_json(runs->first), search_run_json(runs->second)};
}

TEST(Search, ARunSplitAmongProcessesFindsWhatOneProcessFinds) {
  // Hits on some pages only, two on a page, one over a line break.
  std::vector<PageSpec> pages;
  for (int i = 0; i < 23; ++i)
    pages.push_back({i % 3 == 0 ? text_lines({fmt::format("Sheet {} DOOR", i), "door LINE", "A4 door"})
                                : text_lines({fmt::format("Sheet {} WALL", i)})});
  const DocId doc = open_pages("split.pdf", pages);
  for (const std::string query : {"door", "line a4", "sheet 2"}) {
    auto [one, split] = one_and_split(doc, {query, 1, 22, false, false}, 3);
    EXPECT_FALSE(one["hits"].empty()) << query;
    EXPECT_EQ(split, one) << query;
  }
  // The children see the document as it is now, edits not yet saved included:
  // the first page taken out, the new first page turned.
  auto [one, split] = one_and_split(doc, {"door", 0, 22, false, false}, 4, [](EngineDoc& d) {
    d.pdf->FPDFPage_Delete(d.handle(), 0);
    auto page = pdfium::load_page(d.pdf, d.handle(), 2);
    d.pdf->FPDFPage_SetRotation(page->get(), 1);
  });
  EXPECT_EQ(split, one);
  EXPECT_EQ(one["total"], 22);
  EXPECT_EQ(hit_pages(one).front(), 2u);
  close_doc(engine(), doc);
}

// The find bar's runs one after another: the children kept from one run
// search the next, and a job on the document between two runs (here an edit
// not saved) makes the next run start children of the document as it is.
TEST(Search, KeptChildrenSearchTheDocumentAsItIsNow) {
  const DocId doc = numbered_sheets("kept.pdf", 60);
  const auto run_texts = [&](std::uint32_t from) {
    auto run = search(engine(), doc, {"door", from, 20, false, false});
    EXPECT_TRUE(run) << (run ? "" : run.error());
    std::vector<std::string> texts;
    if (run)
      for (const auto& hit : (*run)["hits"])
        texts.push_back(fmt::format("{}: {}{}", hit["page"].get<int>(), hit["before"].get<std::string>(),
                                    hit["text"].get<std::string>()));
    return texts;
  };
  const auto expected = [](std::uint32_t first, std::uint32_t end, int shift) {
    std::vector<std::string> texts;
    for (std::uint32_t i = first; i < end; ++i) texts.push_back(fmt::format("{}: Sheet {} DOOR", i, i + shift));
    return texts;
  };
  EXPECT_EQ(run_texts(0), expected(0, 20, 0));
  EXPECT_EQ(run_texts(20), expected(20, 40, 0));
  auto kept = engine().with_doc<std::size_t>(doc, [](EngineDoc& d) -> EngineResult<std::size_t> {
    const std::size_t children = d.search_workers ? d.search_workers->children.size() : 0;
    d.pdf->FPDFPage_Delete(d.handle(), 0);
    return children;
  });
  ASSERT_TRUE(kept);
  // A run of 20 pages is searched in up to four parts, one a core.
  EXPECT_EQ(*kept, std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4) - 1);
  EXPECT_EQ(run_texts(0), expected(0, 20, 1));
  EXPECT_EQ(run_texts(20), expected(20, 40, 1));
  EXPECT_EQ(run_texts(40), expected(40, 59, 1));
  auto after_last = engine().with_doc<bool>(doc, [](EngineDoc& d) -> EngineResult<bool> { return d.search_workers.has_value(); });
  EXPECT_FALSE(after_last.value_or(true)) << "the children go after the last page";
  close_doc(engine(), doc);
}

// Poppler's box of the page's first word `word`, as [x, y, w, h] from the top
// left corner of the page as shown.
std::optional<std::array<double, 4>> poppler_word_box(const fs::path& file, std::uint32_t page,
                                                      const std::string& word) {
  const std::string bbox = command_output(fmt::format("pdftotext -f {0} -l {0} -bbox '{1}' -", page + 1, file.string()));
  const auto at = bbox.find(">" + word + "<");
  if (at == std::string::npos) return std::nullopt;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (std::sscanf(bbox.c_str() + bbox.rfind("<word", at), "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                  &x0, &y0, &x1, &y1) != 4)
    return std::nullopt;
  return std::array<double, 4>{x0, y0, x1 - x0, y1 - y0};
}

// The find bar's runs, served by kept search children, find what one call
// over the whole document finds, boxes included, on pages turned and with boxes away from the origin; a run of
// another length or another query in between is answered as asked.
TEST(Search, TheFindBarsRunsFindWhatOneCallFinds) {
  std::vector<PageSpec> pages;
  for (int i = 0; i < 47; ++i) {
    const std::string box = i % 3 == 0 ? "/MediaBox [100 200 712 992]" : "/MediaBox [0 0 612 792]";
    const int turn = i % 4 == 1 ? 90 : i % 4 == 2 ? 270 : i % 5 == 0 ? 180 : 0;
    const double x = i % 3 == 0 ? 172 : 72, y = i % 3 == 0 ? 900 : 700;
    pages.push_back({text_lines({fmt::format("Sheet {} DOOR", i), "door LINE", "A4 door"}, x, y),
                     fmt::format("{} /Rotate {}", box, turn)});
  }
  const fs::path file = write_file("find-bar-runs.pdf", pdf_with_pages(pages));
  const DocId doc = static_cast<DocId>(open_ok(file));
  const auto one_call = [&](const std::string& query) {
    auto run = engine().with_doc<SearchRun>(doc, [&](EngineDoc& d) {
      return match_page_text(d.pdf, d.handle(), {query, 0, 47, false, false}, 1);
    });
    EXPECT_TRUE(run) << (run ? "" : run.error());
    return run ? search_run_json(*run)["hits"] : nlohmann::ordered_json();
  };
  // Runs from the first page to the last, of `count` pages, then of `later` from `switch_at`.
  const auto in_runs = [&](const std::string& query, std::uint32_t count, std::uint32_t switch_at,
                           std::uint32_t later) {
    nlohmann::ordered_json hits = nlohmann::ordered_json::array();
    for (std::uint32_t from = 0; from < 47;) {
      auto run = search(engine(), doc, {query, from, from >= switch_at ? later : count, false, false});
      EXPECT_TRUE(run) << (run ? "" : run.error());
      if (!run) break;
      for (auto& hit : (*run)["hits"]) hits.push_back(std::move(hit));
      from = (*run)["next"];
    }
    return hits;
  };
  struct Case {
    std::string query;
    std::uint32_t count, switch_at, later;
  } cases[] = {{"door", 10, 47, 10}, {"door", 20, 20, 7}, {"line a4", 12, 24, 12}, {"sheet 4", 47, 47, 47}};
  for (const Case& c : cases) {
    const auto expected = one_call(c.query);
    EXPECT_FALSE(expected.empty()) << c.query;
    EXPECT_EQ(in_runs(c.query, c.count, c.switch_at, c.later), expected) << c.query << " in runs of " << c.count;
  }
  // Another search started halfway through one is answered as asked.
  search(engine(), doc, {"door", 0, 10, false, false});
  EXPECT_EQ(in_runs("sheet", 10, 47, 10), one_call("sheet"));
  // The boxes stand where poppler finds the words: "Sheet" on pages turned
  // each way, some with their box away from the origin.
  const auto hits = in_runs("Sheet", 10, 47, 10);
  for (std::uint32_t page : {9u, 10u, 3u, 0u}) {
    SCOPED_TRACE(page);
    const auto theirs = poppler_word_box(file, page, "Sheet");
    ASSERT_TRUE(theirs);
    const auto ours = std::ranges::find_if(hits, [&](const auto& hit) { return hit["page"] == page; });
    ASSERT_NE(ours, hits.end());
    ASSERT_EQ((*ours)["rects"].size(), 1u);
    const auto& rect = (*ours)["rects"][0];
    // Glyph boxes against poppler's font-wide ones: the same place and
    // length along the line within 2 pt, the same middle across it within 4.
    const bool upright = rect[2].get<double>() > rect[3].get<double>();
    EXPECT_EQ(upright, (*theirs)[2] > (*theirs)[3]);
    const int along = upright ? 0 : 1;
    for (int axis = 0; axis < 2; ++axis) {
      const double our_middle = rect[axis].get<double>() + rect[axis + 2].get<double>() / 2;
      const double their_middle = (*theirs)[axis] + (*theirs)[axis + 2] / 2;
      EXPECT_NEAR(our_middle, their_middle, axis == along ? 2.0 : 4.0) << "axis " << axis;
    }
    EXPECT_NEAR(rect[along + 2].get<double>(), (*theirs)[along + 2], 2.0);
  }
  close_doc(engine(), doc);
}

TEST(Search, SplitRunsKeepTheCapAcrossTheirParts) {
  // 7,000 hits a page: the third page fills the cap, every later page adds
  // its first hit, those of the second part too.
  std::string many;
  for (int i = 0; i < 100; ++i) many += "x ";
  std::string content = "BT /F1 2 Tf 0 790 Td 2 TL ";
  for (int row = 0; row < 70; ++row) content += "(" + many + ") '";
  content += " ET";
  const DocId doc = open_pages("many-split.pdf", std::vector<PageSpec>(8, {content}));
  auto [one, split] = one_and_split(doc, {"x", 0, 8, false, false}, 2);
  EXPECT_EQ(split, one);
  const auto pages = hit_pages(split);
  ASSERT_EQ(pages.size(), kMaxSearchHits + 5);
  EXPECT_EQ(std::count(pages.begin(), pages.end(), 2u), 6000);
  for (std::uint32_t later = 3; later < 8; ++later) EXPECT_EQ(std::count(pages.begin(), pages.end(), later), 1);
  close_doc(engine(), doc);
}

TEST(Search, OddQueriesAnswerWithoutHangingOrFailing) {
  const DocId doc = numbered_sheets("odd.pdf", 3);
  auto spaces = search(engine(), doc, {"   ", 0, 3, false, false});
  ASSERT_TRUE(spaces) << spaces.error();
  EXPECT_EQ((*spaces)["next"], 3);
  for (const auto& hit : (*spaces)["hits"]) EXPECT_EQ(velmo::text::trim_unicode_white_space(hit["text"].get<std::string>()), "");
  auto long_query = search(engine(), doc, {std::string(10'000, 'x'), 0, 3, true, true});
  ASSERT_TRUE(long_query) << long_query.error();
  EXPECT_TRUE((*long_query)["hits"].empty());
  close_doc(engine(), doc);
}

TEST(Search, AnUnknownDocumentIsClosed) {
  auto run = search(engine(), 999'999, {"x", 0, 1, false, false});
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), "document is closed");
}

TEST(PageText, TextOfAPageWithCrLfAndErrors) {
  // PDFium ends each line but the last in CR LF; the text holds LF alone.
  const DocId doc = open_pages("plain.pdf", {{text_lines({"first line", "second"})}, {"10 10 m 20 20 l S"}});
  auto text = page_text(engine(), doc, 0);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "first line\nsecond");
  auto empty = page_text(engine(), doc, 1);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
  auto past = page_text(engine(), doc, 2);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "PageIndexOutOfBounds");
  auto far_past = page_text(engine(), doc, std::uint64_t{1} << 40);
  ASSERT_FALSE(far_past);
  EXPECT_EQ(far_past.error(), "PageIndexOutOfBounds");
  close_doc(engine(), doc);
}

TEST(WordCount, PiecesWithoutLettersOrDigitsAreNotWords) {
  const DocId doc = open_pages("words.pdf", {{text_lines({"A-1 , 42 --"})}, {text_lines({"three more words"})}});
  auto count = word_count(engine(), doc);
  ASSERT_TRUE(count) << count.error();
  EXPECT_EQ(*count, 5);
  close_doc(engine(), doc);
  const DocId first_only = open_pages("words1.pdf", {{text_lines({"A-1 , 42 --"})}});
  EXPECT_EQ(word_count(engine(), first_only).value(), 2);
  close_doc(engine(), first_only);
}

// A Type 3 font of one block glyph for the codes A to C; `to_unicode` maps
// them (bfchar lines), or the font has no map at all when it is empty.
std::vector<std::string> block_font(std::size_t first, const std::string& to_unicode) {
  const std::string map =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def /CMapType 2 def "
      "1 begincodespacerange <00> <FF> endcodespacerange 3 beginbfchar " + to_unicode +
      " endbfchar endcmap CMapName currentdict /CMapDefineResource pop end end";
  std::vector<std::string> objects = {
      fmt::format("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] "
                  "/CharProcs << /blk {} 0 R >> /Encoding << /Type /Encoding /Differences [65 /blk /blk /blk] >> "
                  "/FirstChar 65 /LastChar 67 /Widths [500 500 500] /Resources << >> {} >>",
                  first + 1, to_unicode.empty() ? "" : fmt::format("/ToUnicode {} 0 R", first + 2)),
      stream_object("", "500 0 0 0 500 700 d1 0 0 500 700 re f")};
  if (!to_unicode.empty()) objects.push_back(stream_object("", map));
  return objects;
}

TEST(PageText, RightToLeftCombiningAndUnmappedTextReadWithoutFailing) {
  struct Case {
    std::string name, to_unicode, text;
    std::uint64_t words;
  } cases[] = {
      // Hebrew alef and bet drawn left to right, then e with a combining
      // acute accent: the Hebrew reads in its own order, bet first.
      {"right to left and combining", "<41> <05D0> <42> <05D1> <43> <00650301>", "\u05d1\u05d0e\u0301", 1},
      {"no Unicode map", "", "", 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    PageSpec page{"BT /T 20 Tf 72 700 Td (ABC) Tj ET", "/MediaBox [0 0 612 792]",
                  fmt::format("/Font << /T {} 0 R >>", first_extra_object(1))};
    const DocId doc = open_pages(fmt::format("scripts{}.pdf", i), {page}, block_font(first_extra_object(1), c.to_unicode));
    auto text = page_text(engine(), doc, 0);
    ASSERT_TRUE(text) << c.name << ": " << text.error();
    auto words = word_count(engine(), doc);
    ASSERT_TRUE(words) << c.name << ": " << words.error();
    auto found = search(engine(), doc, {"\u05d0", 0, 1, false, false});
    ASSERT_TRUE(found) << c.name << ": " << found.error();
    if (!c.text.empty()) {
      EXPECT_EQ(*text, c.text) << c.name;
      EXPECT_EQ(*words, c.words) << c.name;
      EXPECT_EQ((*found)["hits"].size(), 1u) << c.name;
    }
    close_doc(engine(), doc);
  }
}

std::string read_all(const fs::path& path) {
  std::stringstream read;
  read << std::ifstream(path, std::ios::binary).rdbuf();
  return read.str();
}

FileWriter plain_writer() {
  return FileWriter{[](const fs::path& target, std::string_view bytes) -> std::expected<void, std::string> {
                      std::ofstream out(target, std::ios::binary);
                      if (!out) return std::unexpected(std::string("cannot write ") + target.string());
                      out << bytes;
                      return {};
                    },
                    {}};
}

TEST(ExportText, PagesPartedByFormFeedsEachEndingInALineFeed) {
  struct Case {
    std::string name;
    std::vector<PageSpec> pages;
    std::string file;
  } cases[] = {
      {"one page", {{text_lines({"only"})}}, "only\n"},
      {"three pages", {{text_lines({"one"})}, {""}, {text_lines({"three", "lines"})}}, "one\n\f\n\fthree\nlines\n"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const DocId doc = open_pages(fmt::format("export{}.pdf", i), cases[i].pages);
    const fs::path dest = test_dir() / fmt::format("export{}.txt", i);
    auto done = export_text(engine(), plain_writer(), doc, dest.string());
    ASSERT_TRUE(done) << done.error();
    EXPECT_TRUE(done->is_null());
    const std::string file = read_all(dest);
    EXPECT_EQ(file, cases[i].file) << cases[i].name;
    EXPECT_EQ(std::count(file.begin(), file.end(), '\f'), static_cast<long>(cases[i].pages.size() - 1));
    close_doc(engine(), doc);
  }
}

TEST(ExportText, AFileThatCannotBeWrittenIsTheError) {
  const DocId doc = open_pages("export-fail.pdf", {{text_lines({"text"})}});
  auto done = export_text(engine(), plain_writer(), doc, (test_dir() / "no-such-folder" / "x.txt").string());
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("cannot write"), std::string::npos);
  close_doc(engine(), doc);
}

TEST(TextIn, ViewRectanglesMapThroughTheRotation) {
  // Single characters at known page-space places on a Letter page turned a
  // quarter turn: "I" at (30, 20), inside (20, 10)-(60, 40); "O" at (100, 100), outside.
  const std::string content = "BT /F1 10 Tf 30 20 Td (I) Tj ET BT /F1 10 Tf 100 100 Td (O) Tj ET";
  const DocId doc = open_pages("turned.pdf", {{content, "/MediaBox [0 0 612 792] /Rotate 90"}});
  struct Case {
    std::string name;
    std::array<float, 4> rect;
    std::string text;
  } cases[] = {
      {"the example's rectangle", {10, 20, 30, 40}, "I"},
      {"the same, drawn from its other corner", {40, 60, -30, -40}, "I"},
      {"around the other character", {95, 95, 20, 20}, "O"},
      {"where nothing is", {300, 300, 50, 50}, ""},
  };
  for (const auto& c : cases) {
    auto text = text_in(engine(), doc, 0, c.rect);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.text) << c.name;
  }
  auto past = text_in(engine(), doc, 1, {0, 0, 10, 10});
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "PageIndexOutOfBounds");
  close_doc(engine(), doc);
}

TEST(ViewSpace, FromViewUndoesToView) {
  const PageGeometry g{100, 50, 712, 842, 0};
  for (std::uint8_t turns = 0; turns < 4; ++turns) {
    PageGeometry turned = g;
    turned.rotation = turns;
    const ViewPoint v = to_view(turned, 130, 470);
    const ViewPoint back = from_view(turned, v.x, v.y);
    EXPECT_DOUBLE_EQ(back.x, 130) << int{turns};
    EXPECT_DOUBLE_EQ(back.y, 470) << int{turns};
  }
  // The quarter-turn example: view (10, 20) is page (20, 10).
  const ViewPoint p = from_view(PageGeometry{0, 0, 612, 792, 1}, 10, 20);
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 10);
}

// Link annotations as extra objects of a one-page document.
DocId page_with_links(const std::string& name, const std::vector<std::string>& links, const std::string& extra) {
  std::string refs;
  for (std::size_t i = 0; i < links.size(); ++i) refs += fmt::format("{} 0 R ", first_extra_object(1) + i);
  return open_pages(name, {{"", fmt::format("/MediaBox [0 0 612 792] {} /Annots [{}]", extra, refs)}}, links);
}

std::string link(const std::string& rect, const std::string& target) {
  return fmt::format("<< /Type /Annot /Subtype /Link /Rect [{}] {} >>", rect, target);
}

TEST(PageLinks, TargetsAndRectanglesInViewSpace) {
  const std::vector<std::string> links = {
      link("100 200 150 220", "/Dest [4 0 R /Fit]"),
      link("10 10 20 20", "/A << /S /URI /URI (  https://example.com/a  ) >>"),
      link("10 10 20 20", "/A << /S /URI /URI (   ) >>"),
      // A destination without a page (object 3 is the font) leaves the link
      // out, web address or not.
      link("10 10 20 20", "/Dest [3 0 R /Fit] /A << /S /URI /URI (https://example.com/b) >>"),
      link("10 10 20 20", "/A << /S /GoTo /D [4 0 R /XYZ 0 0 0] >>"),
      link("10 10 20 20", "/A << /S /Launch /F (x.exe) >>"),
      // PDFium gives this action's destination as the link's, with page 0 of the other file.
      link("10 10 20 20", "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>"),
      link("10 10 20 20", ""),
  };
  const DocId doc = page_with_links("links.pdf", links, "/Rotate 180");
  auto got = page_links(engine(), doc, 0);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(velmo::json::write_json(*got),
            R"([{"rect":[462,200,50,20],"page":0,"uri":null},)"
            R"({"rect":[592,10,10,10],"page":null,"uri":"https://example.com/a"},)"
            R"({"rect":[592,10,10,10],"page":0,"uri":null}])");
  close_doc(engine(), doc);
}

TEST(PageLinks, AtMostTwoThousandAPage) {
  std::vector<std::string> links;
  for (int i = 0; i < 2001; ++i) links.push_back(link(fmt::format("{} 10 {} 20", i % 600, i % 600 + 5), "/Dest [4 0 R /Fit]"));
  const DocId doc = page_with_links("many-links.pdf", links, "");
  auto got = page_links(engine(), doc, 0);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->size(), kMaxPageLinks);
  close_doc(engine(), doc);
}

}  // namespace
}  // namespace velmo::pdf

namespace velmo::pdf {
namespace {
using namespace testing;

// "Maecenas" broken by a hyphen at a line end, and once more whole.
constexpr const char* kHyphenatedContent =
    "BT /F1 12 Tf 72 700 Td (Lorem Maece-) Tj 0 -14 Td (nas ipsum Maecenas) Tj ET";

TEST(Search, AWordBrokenByAHyphenAtALineEndIsFoundInBothItsParts) {
  const fs::path file = write_file("hyphen-search.pdf", pdf_with_pages({PageSpec{kHyphenatedContent}}));
  const DocId doc = static_cast<DocId>(open_ok(file));
  struct Case {
    std::string query;
    bool match_case, whole_word;
    std::size_t hits;
  };
  const std::vector<Case> cases{
      {"Maecenas", false, false, 2}, {"maecenas", false, true, 2}, {"maecenas", true, false, 0},
      {"Maecenas", true, true, 2},   {"ecen", false, true, 0},     {"Maece", false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto run = engine().with_doc<SearchRun>(doc, [&](EngineDoc& d) {
      return match_page_text(d.pdf, d.handle(), {c.query, 0, 1, c.match_case, c.whole_word}, 1);
    });
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->hits.size(), c.hits);
  }
  auto run = engine().with_doc<SearchRun>(
      doc, [&](EngineDoc& d) { return match_page_text(d.pdf, d.handle(), {"Maecenas", 0, 1, false, false}, 1); });
  ASSERT_TRUE(run && run->hits.size() == 2);
  // The broken word is marked on both lines: one box on each.
  const auto broken = std::find_if(run->hits.begin(), run->hits.end(), [](const SearchHit& h) { return h.rects.size() == 2; });
  ASSERT_NE(broken, run->hits.end());
  EXPECT_LT(broken->rects[0][1] + broken->rects[0][3], broken->rects[1][1] + broken->rects[1][3]);
  close_doc(engine(), doc);
}

}  // namespace
}  // namespace velmo::pdf

namespace velmo::pdf {
namespace {

// The search command writes its answer straight from the hits; the text is
// the tree's, whatever the hits hold, and the command's, on a real document.
TEST(Search, TheAnswersTextIsTheTreesText) {
  const float awkward[] = {0.1f, -0.0f, 1e-7f, 612.0f, 16777216.0f, -2.375f, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
  SearchRun run{{}, 3, 10};
  for (float v : awkward) run.hits.push_back({7, {{v, -v, v / 3, 1}, {1, 2, 3, 4}}, "a \"q\" \\", "b\t\x01", "é \xff"});
  run.hits.push_back({8, {}, "", "", "\x7f\n"});
  EXPECT_EQ(search_run_text(run), json::write_json(search_run_json(run)));
  EXPECT_EQ(search_run_text({}), json::write_json(search_run_json({})));

  const DocId doc = numbered_sheets("search-text.pdf", 6);
  for (const SearchQuery& query : {SearchQuery{"door", 0, 6, false, false}, SearchQuery{"sheet 3", 1, 4, false, false},
                                   SearchQuery{"nothing", 0, 6, false, false}}) {
    auto tree = search(engine(), doc, query);
    auto text = search_text(engine(), doc, query);
    ASSERT_TRUE(tree && text) << query.query;
    EXPECT_EQ(*text, json::write_json(*tree)) << query.query;
  }
}

}  // namespace
}  // namespace velmo::pdf
