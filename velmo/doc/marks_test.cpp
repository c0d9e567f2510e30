// Headers, footers, watermarks, backgrounds and Bates numbers drawn by real
// PDFium on real sheet sizes, and read back from the saved bytes by poppler.
#include "velmo/doc/marks.h"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "velmo/doc/kept_content_test_support.h"
#include "velmo/doc/stamp_test_support.h"
#include "velmo/pdf/picture_codec.h"

namespace velmo::doc {
namespace {

using namespace velmo::doc::stamp_testing;
using namespace velmo::doc::kept_content;
using edit::Marks;
using edit::Slots;
using edit::Watermark;
using pdf::testing::open_ok;
using pdf::testing::PageSpec;
using pdf::testing::pdf_with_pages;
using pdf::testing::write_file;

// A black rectangle with no text in it, so on pages built from this content the words poppler
// reports come from the marks. It is also a single path object, which lets a test tell it apart
// from a text mark.
constexpr const char* kInk = "0 g 120 260 300 200 re f";

// Runs draw_marks through on_doc and flattens the result to text: "" for success, otherwise the
// error. The bool only gives on_doc a value to carry, since draw_marks itself returns none. One
// EXPECT_EQ can then check either outcome.
std::string draw(pdf::DocId doc, const Marks& marks) {
  auto done = on_doc<bool>(doc, [&](pdf::EngineDoc& d) -> pdf::EngineResult<bool> {
    auto drawn = draw_marks(d, marks);
    if (!drawn) return std::unexpected(drawn.error());
    return true;
  });
  return done ? "" : done.error();
}

// Copies the page entries out of the engine call, so tests can read them after it ends. A failed
// call comes back as an empty list.
std::vector<pdf::PageEntry> pages_of(pdf::DocId doc) {
  auto pages = on_doc<std::vector<pdf::PageEntry>>(
      doc, [](pdf::EngineDoc& d) { return pdf::EngineResult<std::vector<pdf::PageEntry>>(d.pages); });
  return pages.value_or(std::vector<pdf::PageEntry>{});
}

// One revision per page, in page order. Comparing the list from before and after a refused draw
// shows that no page was changed, added or removed.
std::vector<std::uint32_t> revisions(pdf::DocId doc) {
  std::vector<std::uint32_t> out;
  for (const pdf::PageEntry& page : pages_of(doc)) out.push_back(page.rev);
  return out;
}

// Poppler's words whose box lies between two heights of the displayed page, left to right.
std::vector<PopplerWord> words_between(const std::vector<PopplerWord>& words, double top, double bottom) {
  std::vector<PopplerWord> out;
  // The whole box has to fit in the band; a word that straddles either edge is left out.
  for (const PopplerWord& w : words)
    if (w.y0 >= top && w.y1 <= bottom) out.push_back(w);
  // Sorted by left edge, because callers take the first and last entries as the two ends of a
  // line, whatever order poppler listed them in.
  std::ranges::sort(out, {}, &PopplerWord::x0);
  return out;
}

std::string joined(const std::vector<PopplerWord>& words) {
  std::string out;
  for (const PopplerWord& w : words) out += (out.empty() ? "" : " ") + w.text;
  return out;
}

// The baseline of text at `size` lies inside poppler's box, near its bottom.
void expect_baseline(const PopplerWord& word, double baseline, double size, const std::string& where) {
  // Poppler's heights grow downwards, so y0 is the top of the box and y1 the bottom. The baseline
  // must lie between them, with at most 0.35 of the size below it: 3.15 points for 9 point text.
  EXPECT_LE(word.y0, baseline) << where << " " << word.text;
  EXPECT_GE(word.y1, baseline) << where << " " << word.text;
  EXPECT_LT(word.y1 - baseline, 0.35 * size) << where << " " << word.text;
}

// Marks only the pages whose uids are listed. An empty list marks the whole document, which other
// tests here rely on.
Marks numbered_marks(std::vector<std::uint32_t> uids) {
  // The empty middle slot draws nothing, so a marked page has exactly two header words: the Bates
  // number at the left and the file name at the right.
  return Marks{.header = Slots{"{bates}", "", "{file}"},
               .footer = Slots{"", "Page {page} of {pages}", ""},
               .size = 9,
               .color = {24, 29, 40},
               .margin = 28,
               .uids = std::move(uids),
               .start = 1,
               .bates_prefix = "ABC",
               .bates_start = 1,
               .bates_digits = 6,
               .date = "16/12/2026"};
}

TEST(Marks, PageAndBatesNumbersSitAtTheirPlacesOnEverySheetAndTurn) {
  // Pages 4 to 6 of each set are marked; together they show all four turns,
  // A4 and A1, boxes away from the origin and a crop box.
  const std::vector<std::pair<std::string, std::vector<PageSpec>>> sets = {
      {"A-101.pdf",
       {{kInk, "/MediaBox [0 0 595 842]"},
        {kInk, "/MediaBox [0 0 595 842]"},
        {kInk, "/MediaBox [0 0 595 842]"},
        {kInk, "/MediaBox [0 0 595 842]"},
        {kInk, "/MediaBox [100 200 2484 1884] /CropBox [150 250 2434 1834] /Rotate 90"},
        {kInk, "/MediaBox [0 0 2592 1728] /Rotate 270"}}},
      {"S-201.pdf",
       {{kInk, "/MediaBox [0 0 595 842]"},
        {kInk, "/MediaBox [0 0 595 842]"},
        {kInk, "/MediaBox [0 0 595 842]"},
        {kInk, "/MediaBox [0 0 595 842] /Rotate 180"},
        {kInk, "/MediaBox [100 200 2484 1884] /CropBox [150 250 2434 1834]"},
        {kInk, "/MediaBox [-50 30 2542 1758] /Rotate 90"}}},
  };
  for (const auto& [name, specs] : sets) {
    const auto doc = static_cast<pdf::DocId>(open_ok(write_file(name, pdf_with_pages(specs))));
    ASSERT_EQ(draw(doc, numbered_marks({4, 5, 6})), "") << name;
    const fs::path saved = save_open_doc(doc, "marked-" + name);
    const auto pages = pages_of(doc);
    // Pages 1 to 3 were not chosen. Their own content has no text, so one word here means a mark
    // landed on the wrong page.
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(poppler_words(saved, n).empty()) << name << " page " << n;
    // Two counts run side by side: number is the place in the file, while i + 1 is the place among
    // the marked pages. Page 5 of the file must therefore read "Page 2 of 3" and ABC000002.
    for (int i = 0; i < 3; ++i) {
      const int number = 4 + i;
      // Sizes as displayed, after crop box and turn. The sheet with a 2284 by 1584 crop box and
      // /Rotate 90 counts as 1584 wide and 2284 high, matching the space poppler reports words in.
      const double w = pages[number - 1].w, h = pages[number - 1].h;
      const std::string where = fmt::format("{} page {}", name, number);
      const auto words = poppler_words(saved, number);

      // The band is the 28 point margin plus 12 points of room above the baseline for 9 point
      // text. On an A4 page it runs from 802 to 842, with the baseline at 814.
      const auto footer = words_between(words, h - 28 - 12, h);
      EXPECT_EQ(joined(footer), fmt::format("Page {} of 3", i + 1)) << where;
      // The check above has already recorded the failure; moving on keeps front() and back() off
      // an empty list.
      if (footer.empty()) continue;
      // The line is centred as a whole, so its middle is taken from the left edge of "Page" to the
      // right edge of the last number.
      EXPECT_NEAR((footer.front().x0 + footer.back().x1) / 2, w / 2, 1.5) << where;
      expect_baseline(footer.front(), h - 28, 9, where);

      const auto header = words_between(words, 0, 28 + 12);
      // Stops the test on a wrong count, because both words are indexed below.
      ASSERT_EQ(header.size(), 2u) << where << ": " << joined(header);
      EXPECT_EQ(header[0].text, fmt::format("ABC00000{}", i + 1)) << where;
      EXPECT_NEAR(header[0].x0, 28, 1.5) << where;
      // The header hangs below the margin while the footer's baseline stands on it. The header
      // baseline is therefore 0.8 of the size further down: 28 + 7.2 = 35.2 points from the top.
      expect_baseline(header[0], 28 + 0.8 * 9, 9, where);
      EXPECT_EQ(header[1].text, name) << where;
      // The right slot is aligned by its end, so a longer file name grows to the left. On a 595
      // point wide page it ends at 567.
      EXPECT_NEAR(header[1].x1, w - 28, 1.5) << where;
    }
    pdf::close_doc(pdf::testing::engine(), doc);
  }
}

TEST(Marks, TextTheStandardFontsCannotWriteIsRefusedBeforeAnyPageChanges) {
  const auto doc = static_cast<pdf::DocId>(
      open_ok(write_file("latin.pdf", pdf_with_pages({{kInk, "/MediaBox [0 0 595 842]"}, {kInk}}))));
  const auto before = revisions(doc);
  Marks footer = numbered_marks({});
  // Only the footer leaves the Latin range; the header slots could still be drawn. The refusal has
  // to cover the whole set, or the header would be left on the pages.
  footer.footer = Slots{"", "Лист {page}", ""};
  EXPECT_EQ(draw(doc, footer), kMarksLatinOnly);
  // The watermark text is tried on its own, with no header or footer that could cause the refusal
  // instead.
  Marks watermark{.watermark = Watermark{.text = "ЧЕРНОВИК", .size = 48, .opacity = 0.3f}, .size = 9};
  EXPECT_EQ(draw(doc, watermark), kMarksLatinOnly);
  EXPECT_EQ(revisions(doc), before);
  EXPECT_TRUE(poppler_words(save_open_doc(doc, "latin-saved.pdf")).empty());
  pdf::close_doc(pdf::testing::engine(), doc);
}

TEST(Marks, AWatermarkOfNoSizeOrTooSmallToRepeatIsRefusedAndAHugeDigitCountIsNot) {
  const auto doc = static_cast<pdf::DocId>(
      open_ok(write_file("sizes.pdf", pdf_with_pages({{kInk, "/MediaBox [0 0 2384 1684]"}}))));
  const auto before = revisions(doc);
  // NaN is in the list because it compares false with everything: a check written as size <= 0
  // would let it through, while !(size > 0) catches it.
  for (const float size : {0.0f, -5.0f, std::nanf("")}) {
    const Marks marks{.watermark = Watermark{.text = "DRAFT", .size = size, .opacity = 0.2f, .tile = true},
                      .size = 9};
    EXPECT_EQ(draw(doc, marks), kWatermarkSize) << size;
  }
  // A positive size passes the first check, so this reaches the separate limit on repeating and
  // gets its own message. Tiles this small would need an enormous number of copies to cover the
  // sheet.
  const Marks tiny{.watermark = Watermark{.text = "DRAFT", .size = 0.001f, .opacity = 0.2f, .tile = true}, .size = 9};
  EXPECT_EQ(draw(doc, tiny), kWatermarkTooSmallToRepeat);
  EXPECT_EQ(revisions(doc), before);

  Marks bates = numbered_marks({});
  // With one header slot filled and the footer removed below, the Bates number is the only word on
  // the page.
  bates.header = Slots{"{bates}", "", ""};
  bates.footer.reset();
  // The largest count the field can hold. The draw must succeed with a short, capped run of zeros
  // instead of trying to pad the number to that length.
  bates.bates_digits = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(draw(doc, bates), "");
  const auto words = poppler_words(save_open_doc(doc, "sizes-saved.pdf"));
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].text, "ABC000000000001");
  pdf::close_doc(pdf::testing::engine(), doc);
}

// Parallel lists: entry k of both describes object k of the page. Objects are listed in painting
// order, so a lower index lies further underneath.
struct ObjectKinds {
  std::vector<int> types;
  std::vector<std::array<unsigned, 4>> fills;
};

// Reads the objects back from the open document through PDFium, not from a saved file. If the page
// can't be loaded the lists are empty, which the caller's count check catches.
ObjectKinds page_objects(pdf::DocId doc, int index) {
  auto kinds = on_doc<ObjectKinds>(doc, [index](pdf::EngineDoc& d) -> pdf::EngineResult<ObjectKinds> {
    auto page = pdfium::load_page(d.pdf, d.handle(), index);
    if (!page) return std::unexpected(page.error());
    ObjectKinds out;
    for (int k = 0; k < d.pdf->FPDFPage_CountObjects(page->get()); ++k) {
      FPDF_PAGEOBJECT object = d.pdf->FPDFPage_GetObject(page->get(), k);
      out.types.push_back(d.pdf->FPDFPageObj_GetType(object));
      // Zeroed for each object, so one without a fill colour doesn't inherit the previous object's
      // values.
      std::array<unsigned, 4> fill{};
      d.pdf->FPDFPageObj_GetFillColor(object, &fill[0], &fill[1], &fill[2], &fill[3]);
      out.fills.push_back(fill);
    }
    return out;
  });
  return kinds.value_or(ObjectKinds{});
}

TEST(Marks, AWatermarkBehindTheDrawingLiesAboveTheBackgroundAndIsCentredAsDisplayed) {
  const auto doc = static_cast<pdf::DocId>(open_ok(write_file(
      "watermark.pdf", pdf_with_pages({{kInk, "/MediaBox [0 0 595 842]"},
                                       {kInk, "/MediaBox [100 200 2484 1884] /CropBox [150 250 2434 1834] /Rotate 90"}}))));
  const Marks marks{.watermark = Watermark{.text = "CONFIDENTIAL",
                                           .size = 64,
                                           .color = {196, 48, 43},
                                           .opacity = 0.5f,
                                           .behind = true,
                                           .font = "helvetica-bold"},
                    .background = edit::Colour{255, 248, 231},
                    .size = 9,
                    .margin = 28};
  ASSERT_EQ(draw(doc, marks), "");
  for (int index = 0; index < 2; ++index) {
    const ObjectKinds kinds = page_objects(doc, index);
    // The background, the watermark and the page's own rectangle, one object each. The indexes
    // below depend on this count.
    ASSERT_EQ(kinds.types.size(), 3u);
    EXPECT_EQ(kinds.types[0], FPDF_PAGEOBJ_PATH) << "the background lies under everything";
    EXPECT_EQ(kinds.fills[0], (std::array<unsigned, 4>{255, 248, 231, 255}));
    EXPECT_EQ(kinds.types[1], FPDF_PAGEOBJ_TEXT) << "the watermark lies under the old content";
    // The opacity becomes the fill's alpha, rounded down: 0.5 * 255 = 127.5 gives 127.
    EXPECT_EQ(kinds.fills[1], (std::array<unsigned, 4>{196, 48, 43, 127}));
    EXPECT_EQ(kinds.types[2], FPDF_PAGEOBJ_PATH);
  }
  const fs::path saved = save_open_doc(doc, "watermark-saved.pdf");
  const auto pages = pages_of(doc);
  for (int n = 1; n <= 2; ++n) {
    const auto words = poppler_words(saved, n);
    ASSERT_EQ(words.size(), 1u) << n;
    const double w = pages[n - 1].w, h = pages[n - 1].h;
    EXPECT_EQ(words[0].text, "CONFIDENTIAL");
    // Centred by the width PDFium measures from the glyph outlines; poppler
    // boxes words by their advance widths, a few hundredths of the size apart.
    EXPECT_NEAR((words[0].x0 + words[0].x1) / 2, w / 2, 0.05 * 64) << n;
    // Text is centred vertically by dropping the baseline 0.35 of the size below the middle, about
    // half the height of a capital. On the A4 page that is 421 + 22.4 = 443.4 points from the top.
    expect_baseline(words[0], h / 2 + 0.35 * 64, 64, "page " + std::to_string(n));
  }
  pdf::close_doc(pdf::testing::engine(), doc);
}

// Builds a picture of one solid colour, four bytes a pixel, as the Base64 text a picture watermark
// carries.
std::string png_base64(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> pixels;
  for (std::uint32_t i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {30, 60, 200, 255});
  auto png = pdf::encode_picture(pixels, width, height, "png");
  EXPECT_TRUE(png);
  // The length libsodium gives includes the closing zero byte it writes, so the string is cut back
  // to the text below; a stray zero would not be valid Base64.
  std::string out(sodium_base64_encoded_len(png->size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), png->data(), png->size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Left, bottom, right and top of the first picture on the page, in page space. With no picture it
// records a failure and returns zeros, which also fail the size checks.
std::array<float, 4> image_bounds(pdf::DocId doc, int index) {
  auto bounds = on_doc<std::array<float, 4>>(doc, [index](pdf::EngineDoc& d) -> pdf::EngineResult<std::array<float, 4>> {
    auto page = pdfium::load_page(d.pdf, d.handle(), index);
    if (!page) return std::unexpected(page.error());
    for (int k = 0; k < d.pdf->FPDFPage_CountObjects(page->get()); ++k) {
      FPDF_PAGEOBJECT object = d.pdf->FPDFPage_GetObject(page->get(), k);
      if (d.pdf->FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_IMAGE) continue;
      std::array<float, 4> b{};
      d.pdf->FPDFPageObj_GetBounds(object, &b[0], &b[1], &b[2], &b[3]);
      return b;
    }
    return std::unexpected(std::string("no picture"));
  });
  EXPECT_TRUE(bounds) << (bounds ? "" : bounds.error());
  return bounds.value_or(std::array<float, 4>{});
}

TEST(Marks, APictureWatermarkTakesItsShareOfThePageWidthAndTurnsAboutItsCentre) {
  // Twice as wide as high, so a lost aspect ratio or a missed quarter turn shows in the bounds.
  const std::string png = png_base64(40, 20);
  // The scale is a share of the page width: 0.4 * 595 = 238 wide, and half that, 119, high. Scale
  // 0 is raised to 0.02 (11.9 points) and 5 is lowered to 1 (595 points). A quarter turn swaps
  // width and height.
  struct Case {
    float scale, rotation;
    double width, height;  // of the picture's bounds on the A4 page
  } cases[] = {
      {0.4f, 0, 238, 119},
      {0, 0, 11.9, 5.95},
      {5, 0, 595, 297.5},
      {0.4f, 90, 119, 238},
  };
  int n = 0;
  for (const Case& c : cases) {
    const auto doc = static_cast<pdf::DocId>(
        open_ok(write_file(fmt::format("picture-{}.pdf", n++), pdf_with_pages({{kInk, "/MediaBox [0 0 595 842]"}}))));
    const Marks marks{.watermark = Watermark{.opacity = 1, .rotation = c.rotation, .image = edit::WatermarkImage{png, c.scale}},
                      .size = 9,
                      .margin = 28};
    ASSERT_EQ(draw(doc, marks), "");
    const auto [left, bottom, right, top] = image_bounds(doc, 0);
    EXPECT_NEAR(right - left, c.width, 0.1) << c.scale << " " << c.rotation;
    EXPECT_NEAR(top - bottom, c.height, 0.1) << c.scale << " " << c.rotation;
    // Half of 595, and 421 below is half of 842. The turned case must meet the same centre, which
    // a turn about a corner would miss.
    EXPECT_NEAR((left + right) / 2, 297.5, 0.1);
    EXPECT_NEAR((bottom + top) / 2, 421, 0.1);
    pdf::close_doc(pdf::testing::engine(), doc);
  }
}

TEST(Marks, APictureThatCannotBeReadIsRefusedBeforeAnyPageChanges) {
  const auto doc = static_cast<pdf::DocId>(open_ok(write_file("bad-picture.pdf", pdf_with_pages({{kInk}}))));
  const auto before = revisions(doc);
  const auto with_picture = [](std::string png) {
    return Marks{.watermark = Watermark{.opacity = 1, .image = edit::WatermarkImage{std::move(png), 0.4f}}, .size = 9};
  };
  // The asterisk is outside the Base64 alphabet, so this fails before there are bytes to decode.
  EXPECT_EQ(draw(doc, with_picture("not*base64")), "That picture couldn't be read.");
  // A well-formed data URL holding plain text gets past the Base64 step and fails in the picture
  // decoder. The end of the message is the decoder's own, so only the start is compared.
  const std::string text = draw(doc, with_picture("data:text/plain;base64,aGVsbG8gd29ybGQ="));
  EXPECT_TRUE(text.starts_with("could not read the picture: ")) << text;
  // No page of this one-page document has uid 99. An unknown uid refuses the whole draw instead of
  // being skipped.
  EXPECT_EQ(draw(doc, Marks{.header = Slots{"x", "", ""}, .size = 9, .uids = {99}}), "page not found");
  EXPECT_EQ(revisions(doc), before);
  pdf::close_doc(pdf::testing::engine(), doc);
}

// Marks go around the pages' own content: the streams PDFium cannot write
// back as they were keep their bytes, and the file stays one other readers
// draw without errors.
constexpr edit::Colour kLight{200, 200, 200};

TEST(MarksKeepContent, BackgroundWatermarkBehindAndHeaderLeaveEveryPagesOwnContentAsItWas) {
  const struct {
    std::string name;
    Marks marks;
  } cases[] = {
      {"background", Marks{.background = edit::Colour{255, 248, 231}, .size = 9, .color = kLight, .margin = 28}},
      {"watermark behind",
       Marks{.watermark = Watermark{.text = "DRAFT", .size = 60, .color = {190, 190, 190}, .opacity = 0.5f,
                                    .rotation = 30, .behind = true, .tile = true},
             .background = edit::Colour{240, 248, 255},
             .size = 9,
             .margin = 28}},
      {"header", Marks{.header = Slots{"{bates}", "", ""}, .footer = Slots{"", "Page {page}", ""}, .size = 9,
                       .color = kLight, .margin = 28, .start = 1, .bates_prefix = "ABC", .bates_start = 1,
                       .bates_digits = 6}},
  };
  for (const auto& [name, marks] : cases) {
    const fs::path original = write_file("kept-" + name + ".pdf", kept_content_pdf());
    const auto doc = static_cast<pdf::DocId>(open_ok(original));
    ASSERT_EQ(draw(doc, marks), "") << name;
    const fs::path saved = save_open_doc(doc, "kept-" + name + "-marked.pdf");
    expect_content_kept(original, saved, name);
    // Only the header case puts numbers at places that can be worked out; the other cases are
    // checked for kept content alone.
    if (marks.header) {
      // Where the marks land does not change with the content around them:
      // the turned page, the moved box and the page that leaves a scale open.
      const auto pages = pages_of(doc);
      for (int n = 1; n <= static_cast<int>(pages.size()); ++n) {
        const std::string where = fmt::format("page {}", n);
        const auto words = poppler_words(saved, n);
        // No uids are given, so all pages are marked and the Bates number equals the page number:
        // page 3 carries ABC000003.
        const auto header = std::ranges::find(words, fmt::format("ABC{:06}", n), &PopplerWord::text);
        ASSERT_NE(header, words.end()) << where;
        EXPECT_NEAR(header->x0, 28, 1.5) << where;
        expect_baseline(*header, 28 + 0.8 * 9, 9, where);
        // Poppler splits "Page 3" into two words, so the number is looked up alone. Whole words
        // are compared, so ABC000003 can't match "3".
        const auto footer = std::ranges::find(words, std::to_string(n), &PopplerWord::text);
        ASSERT_NE(footer, words.end()) << where;
        expect_baseline(*footer, pages[n - 1].h - 28, 9, where);
      }
    }
    pdf::close_doc(pdf::testing::engine(), doc);
  }
}

TEST(MarksKeepContent, AWatermarkThenABackgroundKeepTheResourcesTheWatermarkUses) {
  const fs::path original = write_file("watermark-then-background.pdf",
                                       pdf::testing::pdf_with_pages({{"0 g 120 260 300 200 re f"}}));
  const auto doc = static_cast<pdf::DocId>(open_ok(original));
  ASSERT_EQ(draw(doc, Marks{.watermark = Watermark{.text = "COPY", .size = 48, .color = {196, 48, 43},
                                                    .opacity = 0.4f},
                            .size = 9}),
            "");
  // The second run works on a page that already has marks around it. It must add its own resources
  // without dropping the font and opacity the first run's text still needs.
  ASSERT_EQ(draw(doc, Marks{.background = edit::Colour{255, 248, 231}, .size = 9}), "");
  const fs::path saved = save_open_doc(doc, "watermark-then-background-marked.pdf");
  expect_readers_accept(saved, "watermark then background");
  // Renders at low resolution just to collect complaints: a stream that uses a missing resource
  // should show up as error text even when the exit status is 0.
  const auto [status, errors] = errors_of("pdftoppm -r 36 '" + saved.string() + "' >/dev/null", saved);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(words_of(saved, 1), std::vector<std::string>{"COPY"});
  const auto streams = content_streams(saved);
  ASSERT_EQ(streams.size(), 1u);
  // One original stream plus two for each of the two runs: 1 + 2 + 2 = 5.
  ASSERT_EQ(streams[0].size(), 5u) << "each run adds a stream before and one after";
  // Each run wraps what was there, so the original moves from index 0 to 1 and then to 2, and its
  // bytes must still match.
  EXPECT_EQ(streams[0][2], content_streams(original)[0][0]);
  pdf::close_doc(pdf::testing::engine(), doc);
}

}  // namespace
}  // namespace velmo::doc
