// Combining files and n-up sheets through the engine, checked against the
// saved files with poppler's and qpdf's own tools.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "ostrane/edit/edit_model_test_support.h"
#include "ostrane/pdf/engine/new_documents.h"
#include "velmo/pdf/shared_font_test_support.h"

namespace ostrane::pdf {
namespace {

using namespace edit::testing;

EngineResult<DocState> combine(LocalEngine& local, std::vector<fs::path> paths) {
  return local.call<DocState>([&](Reply<DocState> r) { return request::Combine{std::move(paths), std::move(r)}; });
}

EngineResult<DocState> n_up(LocalEngine& local, DocId doc, std::uint8_t cols, std::uint8_t rows, bool booklet) {
  return local.call<DocState>([&](Reply<DocState> r) { return request::NUp{doc, cols, rows, booklet, std::move(r)}; });
}

// "Page N" lines of `pdfinfo -box`: each page's size, boxes and rotation.
std::map<std::string, std::string> page_boxes(const fs::path& file, int pages) {
  // The path goes to the shell in single quotes, so names with spaces or parentheses work and one
  // with a quote in it would not.
  auto [status, out] = run_command(fmt::format("pdfinfo -box -f 1 -l {} '{}'", pages, file.string()));
  EXPECT_EQ(status, 0) << out;
  std::map<std::string, std::string> boxes;
  std::regex line(R"(Page\s+(\d+)\s+(size|rot|MediaBox|CropBox):\s+(.*))");
  std::istringstream in(out);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    // Lines for other boxes don't match and are skipped. The media box of page 1 is stored under
    // "1 MediaBox", with each run of blanks cut to one so that column padding can't make two equal
    // boxes differ.
    if (std::regex_match(text, m, line)) boxes[m[1].str() + " " + m[2].str()] = std::regex_replace(m[3].str(), std::regex(R"(\s+)"), " ");
  }
  return boxes;
}

// A4 with a crop box off the origin and turned 90°, A1 turned 270°, a 36 × 24
// in sheet unturned.
std::string drawing_sheets() {
  // The third box runs from 100 to 2692 and from 200 to 1928, so it is 2592 × 1728 points, and its
  // corner lies off the origin like that of the first page's crop box: a merge that moved boxes to
  // 0, 0 would show.
  return pdf_with_pages({
      {"BT /F1 40 Tf 100 400 Td (A4) Tj ET", "/MediaBox [0 0 595 842] /CropBox [20 30 580 820] /Rotate 90"},
      {"BT /F1 40 Tf 100 400 Td (A1) Tj ET", "/MediaBox [0 0 1684 2384] /Rotate 270"},
      {"BT /F1 40 Tf 100 400 Td (ARCH) Tj ET", "/MediaBox [100 200 2692 1928] /Rotate 180"},
  });
}

struct Combining : ::testing::Test {
  LocalEngine local;
};

TEST_F(Combining, PagesOfOneFileKeepSharingTheirFont) {
  const std::string four = velmo::pdf::testing::shared_font_pdf(4);
  const std::string two = velmo::pdf::testing::shared_font_pdf(2);
  auto state = combine(local, {write_file("four sheets.pdf", four), write_file("two sheets.pdf", two)});
  ASSERT_TRUE(state) << state.error();
  const fs::path saved = files_dir() / "four and two.pdf";
  ASSERT_TRUE(local.save(state->id, saved));
  const std::string written = read_file(saved);
  // Two rules out both failures: a copy for each page would give 6, and dropping or merging one
  // file's font would give 1.
  EXPECT_EQ(velmo::pdf::testing::font_program_count(written), 2u) << "one font program from each file";
  // A second copy of either font program alone would add its 30,000 bytes.
  EXPECT_LT(written.size(), four.size() + two.size() + 30000);
  // pdftotext ends each page with a form feed, so this string fixes both the page count and the
  // order: the numbering starts over at Sheet 1 where the second file begins.
  EXPECT_EQ(run_command(fmt::format("pdftotext -raw '{}' -", saved.string())).second,
            "Sheet 1\n\fSheet 2\n\fSheet 3\n\fSheet 4\n\fSheet 1\n\fSheet 2\n\f");
}

TEST_F(Combining, NoFilesIsRefusedWithoutUsingAnId) {
  const DocId before = local.engine.next_id;
  auto none = combine(local, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no files");
  EXPECT_EQ(local.engine.next_id, before);
}

TEST_F(Combining, PdfThenPictureKeepsBoxesAndRotationAndPassesQpdf) {
  const fs::path x = write_file("x.pdf", drawing_sheets());
  fs::create_directories(files_dir() / "elsewhere");
  const fs::path y = write_file("elsewhere/y.png", png_file(300, 200));
  auto state = combine(local, {x, y});
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->path, (files_dir() / "x (combined).pdf").string());
  EXPECT_EQ(state->name, "x (combined).pdf");
  // Uids count through the whole document instead of starting over for each file: three PDF pages
  // and one picture give 1 to 4, which leaves 5 as the next.
  EXPECT_EQ(uids_of(*state), (std::vector<PageUid>{1, 2, 3, 4}));
  EXPECT_TRUE(state->untitled);
  EXPECT_TRUE(state->dirty);
  EXPECT_FALSE(state->canUndo);
  EXPECT_TRUE(state->steps.empty());
  EXPECT_GT(state->openMs, 0);
  EXPECT_EQ(local.session(state->id).next_page_uid, 5u);

  const fs::path saved = files_dir() / "combined-out.pdf";
  ASSERT_TRUE(local.save(state->id, saved));
  auto [check, check_out] = run_command(fmt::format("qpdf --check '{}' 2>&1", saved.string()));
  EXPECT_EQ(check, 0) << check_out;
  auto boxes = page_boxes(saved, 4);
  auto source = page_boxes(x, 3);
  for (int page = 1; page <= 3; ++page)
    for (const char* key : {"MediaBox", "CropBox", "rot"}) {
      const std::string k = fmt::format("{} {}", page, key);
      // Indexing a map with a missing key gives an empty string, so two missing boxes would
      // compare equal; the check after this one catches that.
      EXPECT_EQ(boxes[k], source[k]) << k;
      EXPECT_FALSE(boxes[k].empty()) << k;
    }
  EXPECT_EQ(boxes["4 rot"], "0");
}

TEST_F(Combining, NamesFollowTheFirstPath) {
  const fs::path one = write_file("Report.pdf", pages_pdf(2));
  auto alone = combine(local, {one});
  ASSERT_TRUE(alone) << alone.error();
  // A single PDF yields a path equal to its source's, so `untitled` has to be set to tell that
  // this document is not that file.
  EXPECT_EQ(alone->path, one.string());
  EXPECT_TRUE(alone->untitled);
  const fs::path scan = write_file("scan.PNG", png_file(40, 30));
  auto picture = combine(local, {scan});
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(picture->name, "scan.pdf");
  // `/a/` ends in a slash and so has no stem, which brings in "Combined"; the second path then
  // adds the suffix.
  EXPECT_EQ(combined_path({fs::path("/a/"), fs::path("b.pdf")}), fs::path("/a/Combined (combined).pdf"));
  EXPECT_EQ(combined_path({fs::path("/a/")}), fs::path("/a/Combined.pdf"));
  const fs::path upper = write_file("UPPER.PDF", pages_pdf(1));
  auto pdf_in_capitals = combine(local, {upper, one});
  ASSERT_TRUE(pdf_in_capitals) << pdf_in_capitals.error();
  EXPECT_EQ(pdf_in_capitals->pages.size(), 3u);
}

TEST_F(Combining, ABadFileAnywhereLeavesNoDocumentButUsesTheId) {
  const fs::path good = write_file("good.pdf", pages_pdf(2));
  std::string damaged = pages_pdf(1);
  damaged.resize(40);
  const fs::path broken = write_file("broken.pdf", damaged);
  const fs::path locked = files_dir() / "locked.pdf";
  auto [made, made_out] = run_command(fmt::format("qpdf --encrypt secret secret 256 -- '{}' '{}' 2>&1",
                                                  good.string(), locked.string()));
  ASSERT_EQ(made, 0) << made_out;
  const fs::path not_a_picture = write_file("noise.png", "this is not a picture");
  // At 60,000 pixels a side the picture would hold 3.6 billion pixels, so it has to be turned down
  // rather than decoded.
  const fs::path huge = write_file("huge.png", png_claiming(60000, 60000));
  const fs::path missing = files_dir() / "missing.pdf";
  struct Case {
    fs::path bad;
    std::string error;  // empty: any text
  };
  for (const Case& c : std::vector<Case>{{broken, ""}, {locked, "password"}, {not_a_picture, ""}, {huge, ""},
                                         {missing, ""}}) {
    const std::size_t open_before = local.engine.docs.size();
    const DocId id_before = local.engine.next_id;
    auto refused = combine(local, {good, c.bad});
    ASSERT_FALSE(refused) << c.bad;
    if (!c.error.empty()) {
      EXPECT_EQ(refused.error(), c.error);
    }
    EXPECT_FALSE(refused.error().empty());
    EXPECT_EQ(local.engine.docs.size(), open_before) << c.bad;
    // Each refusal uses up exactly one id, which is why both counts are read afresh in each round.
    EXPECT_EQ(local.engine.next_id, id_before + 1) << c.bad;
  }
  // A PDF with no pages is not a failure: it adds nothing, and the good file's pages take uids 1
  // and 2.
  auto empty_pdf = write_file("empty.pdf", pdf_from_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                                                             "<< /Type /Pages /Kids [] /Count 0 >>"}));
  auto skipped = combine(local, {empty_pdf, good});
  ASSERT_TRUE(skipped) << skipped.error();
  EXPECT_EQ(uids_of(*skipped), (std::vector<PageUid>{1, 2}));
}

// Words of each page of `file` with their left edge, as pdftotext -bbox sees them.
std::vector<std::vector<std::pair<std::string, double>>> words_by_page(const fs::path& file) {
  auto [status, out] = run_command(fmt::format("pdftotext -bbox '{}' -", file.string()));
  EXPECT_EQ(status, 0);
  std::vector<std::vector<std::pair<std::string, double>>> pages;
  std::regex page(R"(<page width)"), word(R"(<word xMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>)");
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    // Each page element opens a new entry even when no words follow, so a blank page still counts
    // and an entry's index is its page number less one.
    if (std::regex_search(line, page)) pages.emplace_back();
    else if (std::regex_search(line, m, word) && !pages.empty()) pages.back().push_back({m[2].str(), std::stod(m[1].str())});
  }
  return pages;
}

std::string numbered_pages(int count, const std::string& box = "/MediaBox [0 0 595 842]") {
  std::vector<PageSpec> pages;
  // Each page carries one word, P1, P2 and so on, starting 200 points from the left edge, so a
  // page's place on a sheet can be told from the text alone.
  for (int i = 1; i <= count; ++i) pages.push_back({fmt::format("BT /F1 60 Tf 200 400 Td (P{}) Tj ET", i), box});
  return pdf_with_pages(pages);
}

struct NUpSheets : ::testing::Test {
  LocalEngine local;
  // Each sheet's pages, left to right, "-" for an empty half.
  std::vector<std::string> halves(const DocState& state, float sheet_width) {
    const fs::path out = files_dir() / fmt::format("nup-{}.pdf", state.id);
    EXPECT_TRUE(local.save(state.id, out, true));
    std::vector<std::string> sides;
    for (const auto& words : words_by_page(out)) {
      std::string left = "-", right = "-";
      // The left edge of a word decides its half: on a sheet 842 wide the line is at 421, so a
      // word at 141 is on the left and one at 562 on the right. A later word in the same half
      // replaces the earlier one, which suits one label per page.
      for (const auto& [text, x] : words) (x < sheet_width / 2 ? left : right) = text;
      sides.push_back(left + "|" + right);
    }
    return sides;
  }
};

TEST_F(NUpSheets, ABookletOfFivePagesFoldsInReadingOrder) {
  const DocId doc = local.open_ok(write_file("five.pdf", numbered_pages(5))).id;
  // The 7 × 3 grid must have no effect, since a booklet puts two pages on a side.
  auto booklet = n_up(local, doc, 7, 3, true);
  ASSERT_TRUE(booklet) << booklet.error();
  EXPECT_EQ(booklet->name, "five (booklet).pdf");
  ASSERT_EQ(booklet->pages.size(), 4u);
  EXPECT_EQ(uids_of(*booklet), (std::vector<PageUid>{1, 2, 3, 4}));
  EXPECT_FLOAT_EQ(booklet->pages[0].w, 842);
  EXPECT_FLOAT_EQ(booklet->pages[0].h, 595);
  // Five pages are filled up to eight, the next multiple of four, which gives four sides. The
  // numbers on a side add up to nine: 8 and 1, 2 and 7, 6 and 3, 4 and 5. Pages 6 to 8 don't
  // exist, so their halves stay empty.
  EXPECT_EQ(halves(*booklet, 842), (std::vector<std::string>{"-|P1", "P2|-", "-|P3", "P4|P5"}));
  EXPECT_TRUE(booklet->untitled);
  EXPECT_FALSE(booklet->canUndo);
  EXPECT_FALSE(local.state(doc)->dirty);
}

TEST_F(NUpSheets, SheetSizesNamesAndPlacesFollowTheGrid) {
  const DocId doc = local.open_ok(write_file("plan.pdf", numbered_pages(5))).id;
  auto two = n_up(local, doc, 2, 1, false);
  ASSERT_TRUE(two) << two.error();
  EXPECT_EQ(two->name, "plan (2 per sheet).pdf");
  EXPECT_EQ(two->path, (files_dir() / "plan (2 per sheet).pdf").string());
  EXPECT_FLOAT_EQ(two->pages[0].w, 842);
  EXPECT_EQ(halves(*two, 842), (std::vector<std::string>{"P1|P2", "P3|P4", "P5|-"}));
  auto four = n_up(local, doc, 2, 2, false);
  ASSERT_TRUE(four) << four.error();
  EXPECT_EQ(four->name, "plan (4 per sheet).pdf");
  ASSERT_EQ(four->pages.size(), 2u);
  EXPECT_FLOAT_EQ(four->pages[0].w, 595);
  EXPECT_FLOAT_EQ(four->pages[0].h, 842);
  // 16 × 16 is 256, one more than std::uint8_t can hold, so the name also shows that the product
  // is formed in a wider type.
  auto many = n_up(local, doc, 16, 16, false);
  ASSERT_TRUE(many) << many.error();
  EXPECT_EQ(many->name, "plan (256 per sheet).pdf");
  EXPECT_EQ(many->pages.size(), 1u);
  // The input is itself an untitled document. Its stem already ends in a suffix, and a second one
  // is added after it; the file that `halves` saved it to has no part in the name.
  auto again = n_up(local, two->id, 2, 1, false);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->name, "plan (2 per sheet) (2 per sheet).pdf");
}

TEST_F(NUpSheets, BadRequestsLeaveNoDocument) {
  const DocId doc = local.open_ok(write_file("bad-grid.pdf", numbered_pages(2))).id;
  auto unknown = n_up(local, 999, 2, 1, false);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "document not found");
  const DocId next = local.engine.next_id;
  auto zero = n_up(local, doc, 0, 2, false);
  ASSERT_FALSE(zero);
  EXPECT_FALSE(zero.error().empty());
  EXPECT_EQ(local.engine.next_id, next) << "the id is taken only once the sheets are made";
  EXPECT_EQ(local.engine.docs.size(), 1u);
}

TEST_F(NUpSheets, AGridWithoutColumnsOrRowsIsRefusedWithTheLayoutText) {
  const DocId doc = local.open_ok(write_file("empty-grid.pdf", numbered_pages(2))).id;
  struct Case {
    std::uint8_t cols, rows;
  };
  for (const Case& c : std::vector<Case>{{0, 2}, {2, 0}, {0, 0}}) {
    auto refused = n_up(local, doc, c.cols, c.rows, false);
    ASSERT_FALSE(refused) << int{c.cols} << " x " << int{c.rows};
    EXPECT_EQ(refused.error(), "Choose up to four across and four down.");
  }
  // The same 0 × 0 passes for a booklet: two pages fill up to four, giving one side with P1 on the
  // right and one with P2 on the left.
  auto booklet = n_up(local, doc, 0, 0, true);
  ASSERT_TRUE(booklet) << booklet.error();
  EXPECT_EQ(booklet->pages.size(), 2u) << "a booklet lays its own grid";
}

}  // namespace
}  // namespace ostrane::pdf
