// What applying redactions does to paths, pictures, forms and rotated pages,
// checked in the saved file with poppler, qpdf and PDFium.
#include <gtest/gtest.h>

#include "velmo/doc/redact/path_cut.h"
#include "velmo/doc/redact/redact_test_support.h"
#include "velmo/pdf/page_walkers.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace velmo::doc::redact {
namespace {

using namespace testing;

// White is also the colour of the bare page, so with this fill a pixel under the mark reads 255
// only when no part of the old stroke shows through.
constexpr std::uint32_t kWhite = 0xFFFFFF;

// The grey value of one pixel of a page drawn by pdftoppm at 72 dpi.
int poppler_grey(const fs::path& file, int page, int x, int y) {
  // At 72 dpi one pixel is one point, so x and y are page points, with y counted down from the top
  // edge. The crop is a single pixel, which makes the grey value the last byte of the output.
  const std::string pgm =
      command_output(fmt::format("pdftoppm -gray -r 72 -f {0} -l {0} -x {1} -y {2} -W 1 -H 1 '{3}'", page, x, y,
                                 file.string()));
  // P5\n1 1\n255\n<byte>
  if (pgm.size() < 2 || pgm.substr(0, 2) != "P5") return -1;
  // The cast goes through unsigned char because a plain char may be signed: a grey of 200 would
  // otherwise come back as -56.
  return static_cast<unsigned char>(pgm.back());
}

// Reads back the strokes the open document holds after redaction, one list of points for each
// subpath. The object's matrix is applied, so the points can be compared with the numbers in the
// test's content stream.
std::vector<std::vector<Point>> stroke_polylines(pdf::EngineDoc& d, int index) {
  std::vector<std::vector<Point>> out;
  auto page = pdfium::load_page(d.pdf, d.handle(), index);
  for (int i = 0, n = d.pdf->FPDFPage_CountObjects(page->get()); i < n; ++i) {
    FPDF_PAGEOBJECT object = d.pdf->FPDFPage_GetObject(page->get(), i);
    // 2 is PDFium's type for a path object; text, pictures and forms are passed over.
    if (d.pdf->FPDFPageObj_GetType(object) != 2) continue;
    DrawMode mode;
    // A filled path without a stroke is skipped too, so the box drawn over a mark does not count
    // as a line as long as it is only filled.
    if (!read_draw_mode(d.pdf, object, mode) || !mode.stroke) continue;
    for (const Subpath& sub : path_segments(d.pdf, object, pdf::object_matrix(d.pdf, object))) out.push_back(sub.points);
  }
  return out;
}

// A stroke that runs through a mark is split in two, not dropped whole. The line goes from x 100
// to 500 and the mark covers 250 to 350, so pieces from 100 to 250 and from 350 to 500 must be
// left. The points are checked in memory first, then the pixels of the saved file.
TEST(ContentRedaction, ACrossingStrokeKeepsItsPiecesOutsideTheMark) {
  // A1 sheet (2384 × 1684 pt) with its origin away from zero.
  const std::size_t first = first_extra_object(1);
  const std::string content = "2 w 0 0 1 RG 100 400 m 500 400 l S";
  const fs::path file = write_file(
      "redact-stroke.pdf",
      pdf_with_pages({PageSpec{content, "/MediaBox [0 0 2384 1684] " + annots_entry(first, 1)}}, "",
                     {redact_highlight({250, 380, 350, 420})}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc, kWhite);
  ASSERT_TRUE(report) << report.error();
  // A page listed here lost more than what was marked. Cutting a stroke at the mark's edges is
  // exact, so the list has to be empty.
  EXPECT_TRUE(report->bluntPages.empty());
  on_doc(doc, [](pdf::EngineDoc& d) {
    const auto lines = stroke_polylines(d, 0);
    // These are assertions and not expectations because the lines below index into the lists; a
    // missing piece would make them read past the end.
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), 2u);
    ASSERT_EQ(lines[1].size(), 2u);
    EXPECT_NEAR(lines[0][0].x, 100, 1e-3);
    EXPECT_NEAR(lines[0][1].x, 250, 1e-3);
    EXPECT_NEAR(lines[1][0].x, 350, 1e-3);
    EXPECT_NEAR(lines[1][1].x, 500, 1e-3);
  });
  const fs::path saved = file.parent_path() / "redact-stroke (redacted).pdf";
  Saver saver;
  ASSERT_TRUE(saver.save(doc, file, saved));
  // y from the top of the page: 1684 − 400.
  EXPECT_LT(poppler_grey(saved, 1, 150, 1284), 128);
  // The stroke is pure blue, which turns into a dark grey, hence the loose bound of 128. The three
  // samples sit at x 150 and 450 on the two pieces and at x 300 inside the gap.
  EXPECT_LT(poppler_grey(saved, 1, 450, 1284), 128);
  EXPECT_EQ(poppler_grey(saved, 1, 300, 1284), 255);
  close_doc(engine(), doc);
}

// Two strokes, one on each side of the decision. The first runs from (260, 390) to (340, 410), and
// even with its half point of width on each side it stays within the mark of 250–350 by 380–420,
// so nothing of it may be left. The second lies at y 100, far below.
TEST(ContentRedaction, AStrokeWhollyInsideTheMarkIsGoneAndAFarOneStays) {
  const std::size_t first = first_extra_object(1);
  const std::string content = "1 w 260 390 m 340 410 l S 100 100 m 200 100 l S";
  const fs::path file = write_file(
      "redact-inside.pdf", pdf_with_pages({PageSpec{content, "/MediaBox [0 0 595 842] " + annots_entry(first, 1)}},
                                          "", {redact_highlight({250, 380, 350, 420})}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  ASSERT_TRUE(apply_on(doc, kWhite));
  on_doc(doc, [](pdf::EngineDoc& d) {
    const auto lines = stroke_polylines(d, 0);
    // One line is left, and its start at x 100 tells that it is the far one: the stroke inside the
    // mark would start at 260.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0][0].x, 100, 1e-3);
  });
  close_doc(engine(), doc);
}

// An image XObject of 4 × 4 pixels given as hex bytes.
std::string image_object(const std::string& dict, const std::string& hex) {
  return stream_object("/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /Filter /ASCIIHexDecode " +
                           dict,
                       hex + ">");
}

std::string repeat(const std::string& pixel, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += pixel;
  return out;
}

// Pixel values of the first picture on a page, as PDFium decodes them.
struct Pixels {
  int format = 0;
  int width = 0, height = 0, stride = 0;
  std::vector<std::uint8_t> bytes;
  // Finds a pixel by PDFium's bitmap format: 1 is grey with one byte a pixel, 2 is BGR with three,
  // and the others take four. Rows are stepped by the stride and not by the width, as a row may
  // carry padding. In a BGR picture with stride 12, column 3 of row 1 starts at byte 12 + 9 = 21.
  const std::uint8_t* at(int col, int row) const {
    const int size = format == 1 ? 1 : format == 2 ? 3 : 4;
    return bytes.data() + row * stride + col * size;
  }
};

// Loads the saved file afresh and borrows only the PDFium engine from the open document, so the
// pixels come from what was written to disk. A file that does not load gives an empty list, which
// the size assertions in the tests then catch.
std::vector<Pixels> page_pictures(pdf::EngineDoc& d, const fs::path& file, int index) {
  std::vector<Pixels> out;
  auto loaded = pdfium::load_document(d.pdf, slurp(file));
  if (!loaded) return out;
  auto page = pdfium::load_page(d.pdf, loaded->get(), index);
  for (int i = 0, n = d.pdf->FPDFPage_CountObjects(page->get()); i < n; ++i) {
    FPDF_PAGEOBJECT object = d.pdf->FPDFPage_GetObject(page->get(), i);
    // 3 is PDFium's type for an image object. Only top-level objects are visited, so a picture
    // inside a form is not found here; form_picture_pixel looks there.
    if (d.pdf->FPDFPageObj_GetType(object) != 3) continue;
    auto bitmap = pdfium::adopt<pdfium::Bitmap>(d.pdf, d.pdf->FPDFImageObj_GetBitmap(object));
    if (!bitmap) continue;
    Pixels p;
    p.format = d.pdf->FPDFBitmap_GetFormat(bitmap.get());
    p.width = d.pdf->FPDFBitmap_GetWidth(bitmap.get());
    p.height = d.pdf->FPDFBitmap_GetHeight(bitmap.get());
    p.stride = d.pdf->FPDFBitmap_GetStride(bitmap.get());
    const auto* buffer = static_cast<const std::uint8_t*>(d.pdf->FPDFBitmap_GetBuffer(bitmap.get()));
    // The bytes are copied because the bitmap is held only for this turn of the loop, and its
    // buffer goes with it.
    p.bytes.assign(buffer, buffer + p.stride * p.height);
    out.push_back(std::move(p));
  }
  return out;
}

// Both pictures are 4 pixels across 200 pt, so a column is 50 pt wide. The first spans x 100–300
// with its last column at 250–300, and the second starts at x 350. The marks run the full height,
// y 300 to 500, so each row is treated alike.
TEST(ContentRedaction, MarkedPixelsOfRgbAndGreyPicturesAreOverwrittenAndTheRestStays) {
  // Two pictures 200 pt wide at x 100 and x 350; the mark covers the right
  // edge of the first (x 275–300: its last column) and the first column of
  // the second (350–400); a pixel of margin is overwritten too.
  const std::size_t first = first_extra_object(1);
  // The pictures are the third and fourth extra objects, after the two highlights, which is why
  // their resources name `first + 2` and `first + 3`.
  const std::string content = "q 200 0 0 200 100 300 cm /Im1 Do Q q 200 0 0 200 350 300 cm /Im2 Do Q";
  const fs::path file = write_file(
      "redact-pictures.pdf",
      pdf_with_pages({PageSpec{content, "/MediaBox [0 0 842 595] " + annots_entry(first, 2),
                               fmt::format("/XObject << /Im1 {} 0 R /Im2 {} 0 R >>", first + 2, first + 3)}},
                     "",
                     {redact_highlight({275, 300, 300, 500}), redact_highlight({350, 300, 400, 500}),
                      image_object("/ColorSpace /DeviceRGB", repeat("FF0000", 16)),
                      image_object("/ColorSpace /DeviceGray", repeat("C8", 16))}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc);
  ASSERT_TRUE(report) << report.error();
  // Plain RGB and grey pictures can have their pixels rewritten in place, so the page must not
  // have been turned into a picture as a whole.
  EXPECT_TRUE(report->rasterPages.empty());
  const fs::path saved = file.parent_path() / "redact-pictures (redacted).pdf";
  Saver saver;
  ASSERT_TRUE(saver.save(doc, file, saved));
  on_doc(doc, [&](pdf::EngineDoc& d) {
    const auto pictures = page_pictures(d, saved, 0);
    ASSERT_EQ(pictures.size(), 2u);
    const Pixels& rgb = pictures[0];
    // Column 3 is under the mark; with the one-pixel margin, column 2 too.
    EXPECT_EQ(rgb.at(3, 0)[2], 0);  // red channel of BGR(x)
    // Column 0 lies at x 100–150, well clear of the mark and its margin, so its red must still be
    // at full value.
    EXPECT_EQ(rgb.at(0, 0)[2], 255);
    EXPECT_EQ(rgb.at(0, 3)[0], 0);  // blue stays 0
    // Grey pixels may come back as BGR; the first byte is the grey value.
    const Pixels& grey = pictures[1];
    EXPECT_EQ(grey.at(0, 0)[0], 0);
    EXPECT_EQ(grey.at(2, 3)[0], 0);
    EXPECT_EQ(grey.at(3, 3)[0], 200);
  });
  close_doc(engine(), doc);
}

// The fill is white, which the palette of red and green does not hold, so the redacted picture has
// to carry a colour its old palette had no entry for. The mark covers x 100–150, which is column 0
// of a picture with 50 pt columns.
TEST(ContentRedaction, AnIndexedPictureLosesItsMarkedPixels) {
  // Palette: 0 red, 1 green; every pixel green.
  const std::size_t first = first_extra_object(1);
  const fs::path file = write_file(
      "redact-indexed.pdf",
      pdf_with_pages({PageSpec{"q 200 0 0 200 100 300 cm /Im1 Do Q", "/MediaBox [0 0 595 842] " + annots_entry(first, 1),
                               fmt::format("/XObject << /Im1 {} 0 R >>", first + 1)}},
                     "",
                     {redact_highlight({100, 300, 150, 500}),
                      image_object("/ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>]", repeat("01", 16))}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc, kWhite);
  ASSERT_TRUE(report) << report.error();
  const fs::path saved = file.parent_path() / "redact-indexed (redacted).pdf";
  Saver saver;
  ASSERT_TRUE(saver.save(doc, file, saved));
  EXPECT_TRUE(report->rasterPages.empty());
  on_doc(doc, [&](pdf::EngineDoc& d) {
    const auto pictures = page_pictures(d, saved, 0);
    ASSERT_EQ(pictures.size(), 1u);
    const Pixels& p = pictures[0];
    // Format 1 has a single byte a pixel, and reading channels 1 and 2 of it would land on the
    // neighbouring pixels. From format 2 on, byte 1 is green and byte 2 is red.
    ASSERT_GE(p.format, 2);
    EXPECT_EQ(p.at(0, 0)[1], 255);  // white under the mark
    EXPECT_EQ(p.at(0, 0)[2], 255);
    // Green is 255 in both white and green, so the red channel is what tells them apart: 255 under
    // the mark and 0 in column 3.
    EXPECT_EQ(p.at(3, 0)[1], 255);  // green stays green
    EXPECT_EQ(p.at(3, 0)[2], 0);
  });
  close_doc(engine(), doc);
}

// A picture with a soft mask is not rewritten pixel by pixel; the whole page is drawn and replaced
// by the drawing. The marked page is the second one, so the test also shows that the page before
// it keeps its text and that indexes and page numbers are not mixed up.
TEST(ContentRedaction, APictureWithASoftMaskTurnsThePageIntoAPicture) {
  const std::size_t first = first_extra_object(2);
  const std::string content = "BT /F1 24 Tf 72 700 Td (Alpha SECRET Omega) Tj ET q 200 0 0 200 100 300 cm /Im1 Do Q";
  const fs::path file = write_file(
      "redact-smask.pdf",
      pdf_with_pages(
          {PageSpec{"BT /F1 24 Tf 72 700 Td (Second page) Tj ET", "/MediaBox [0 0 595 842]"},
           PageSpec{content, "/MediaBox [0 0 595.276 841.89] " + annots_entry(first, 1),
                    fmt::format("/Font << /F1 3 0 R >> /XObject << /Im1 {} 0 R >>", first + 1)}},
          "",
          {redact_highlight({150, 350, 250, 450}),
           image_object(fmt::format("/ColorSpace /DeviceRGB /SMask {} 0 R", first + 2), repeat("00FF00", 16)),
           image_object("/ColorSpace /DeviceGray", repeat("80", 16))}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc);
  ASSERT_TRUE(report) << report.error();
  // The report counts pages from zero while its note, meant for a reader, counts from one: index 1
  // here is "Page 2" below.
  EXPECT_EQ(report->rasterPages, (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(report->bluntPages.empty());
  ASSERT_EQ(report->notes.size(), 1u);
  EXPECT_TRUE(report->notes[0].starts_with("Page 2 was turned into a picture")) << report->notes[0];
  const fs::path saved = file.parent_path() / "redact-smask (redacted).pdf";
  Saver saver;
  ASSERT_TRUE(saver.save(doc, file, saved));
  // The page is one JPEG at 300 dpi (A4: 2480 pixels wide) and holds no text.
  const std::string list = command_output("pdfimages -f 2 -l 2 -list '" + saved.string() + "'");
  // 595.276 pt / 72 × 300 dpi = 2480.3, which gives 2480 pixels across.
  EXPECT_NE(list.find("2480"), std::string::npos) << list;
  EXPECT_NE(list.find("jpeg"), std::string::npos) << list;
  // pdftotext may still print blanks, line ends and a form feed for a page without text, so these
  // are allowed and anything else fails.
  EXPECT_EQ(pdftotext_of(saved, 2).find_first_not_of(" \n\f"), std::string::npos);
  EXPECT_NE(pdftotext_of(saved, 1).find("Second page"), std::string::npos);
  // The mark lies over the picture at y 350–450 and not over the text at y 700. The word goes
  // anyway, because a pictured page keeps no text at all.
  expect_nowhere(saved, "SECRET");
  close_doc(engine(), doc);
}

// The drawing of a page must not be coarser than the pictures on it. 16 pixels over 0.04 in is 400
// dpi, above the 300 dpi seen for the A4 page in the test before, so the finer value has to win.
TEST(ContentRedaction, APageWithAFinerScanIsPicturedAtTheScansResolution) {
  // A 16-pixel picture with a soft mask placed 2.88 pt (0.04 in) wide: 400 dpi.
  const std::size_t first = first_extra_object(1);
  // Like image_object but with 16 × 16 pixels, 256 in all. Both the picture and its mask are
  // DeviceGray, so one byte of hex makes one pixel.
  auto square = [](const std::string& dict, const std::string& pixel) {
    return stream_object(
        "/Type /XObject /Subtype /Image /Width 16 /Height 16 /BitsPerComponent 8 /Filter /ASCIIHexDecode " + dict,
        repeat(pixel, 256) + ">");
  };
  const fs::path file = write_file(
      "redact-scan-dpi.pdf",
      pdf_with_pages({PageSpec{"q 2.88 0 0 2.88 100 300 cm /Im1 Do Q",
                               "/MediaBox [0 0 595.276 841.89] " + annots_entry(first, 1),
                               fmt::format("/XObject << /Im1 {} 0 R >>", first + 1)}},
                     "",
                     {redact_highlight({100, 300, 101, 301}),
                      square(fmt::format("/ColorSpace /DeviceGray /SMask {} 0 R", first + 2), "40"),
                      square("/ColorSpace /DeviceGray", "80")}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->rasterPages, (std::vector<std::uint32_t>{0}));
  const fs::path saved = file.parent_path() / "redact-scan-dpi (redacted).pdf";
  Saver saver;
  ASSERT_TRUE(saver.save(doc, file, saved));
  const std::string list = command_output("pdfimages -list '" + saved.string() + "'");
  // 595.276 pt / 72 × 400 dpi = 3307.1, so 3307 pixels. The spaces around the number make it match
  // a whole column of the listing and not part of a longer figure.
  EXPECT_NE(list.find(" 3307 "), std::string::npos) << list;
  close_doc(engine(), doc);
}

// A form is shared by the pages that draw it, so a word in it cannot simply be cut from its
// stream. This test looks at the marked page and at the trace counts; the next one checks that the
// other page is left alone.
TEST(ContentRedaction, TextInAFormUsedOnTwoPagesIsGoneFromTheMarkedPage) {
  // The form holds one line with the marked word and one without.
  const std::size_t first = first_extra_object(2);
  const std::string form_content =
      "BT /F1 24 Tf 72 600 Td (Alpha SECRET Omega) Tj ET BT /F1 24 Tf 72 500 Td (Keep this line) Tj ET";
  const std::string resources = fmt::format("/Font << /F1 3 0 R >> /XObject << /Fm1 {} 0 R >>", first + 1);
  const std::string own_text =
      "BT /F1 12 Tf 72 200 Td (Page text that stays where it is, long enough to outweigh the form) Tj ET";
  const fs::path file = write_file(
      "redact-form.pdf",
      pdf_with_pages({PageSpec{"/Fm1 Do " + own_text, "/MediaBox [0 0 595 842] " + annots_entry(first, 1), resources},
                      PageSpec{"/Fm1 Do", "/MediaBox [0 0 595 842]", resources}},
                     "",
                     {redact_highlight({140, 595, 231, 622}),
                      stream_object("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 3 0 "
                                    "R >> >>",
                                    form_content)}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc);
  ASSERT_TRUE(report) << report.error();
  // Traces are checked twice: here after the edit in memory, and below in the report on the file
  // that was written.
  EXPECT_EQ(report->traces, 0u);
  const fs::path saved = file.parent_path() / "redact-form (redacted).pdf";
  Saver saver;
  auto result = saver.save(doc, file, saved);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->redaction->file->traces, 0u);
  const std::string page1 = pdftotext_of(saved, 1);
  EXPECT_EQ(page1.find("SECRET"), std::string::npos) << page1;
  EXPECT_NE(page1.find("Page text that stays"), std::string::npos) << page1;
  EXPECT_FALSE(report->bluntPages.empty() && report->rasterPages.empty())
      << "a line inside a form cannot be cut, so the page is reported";
  close_doc(engine(), doc);
}

// Three ways for marked text to sit in a form, all with the same outcome: the text object with the
// marked word leaves page 1, its neighbours stay, and page 2 does not change. The inner form takes
// the cut through one more level of copies.
TEST(ContentRedaction, AMarkedWordInAFormTakesOnlyItsTextObjectFromTheMarkedPage) {
  // The form is drawn on both pages; the marked line sits in it directly, in
  // a form inside it, or is shown with the quote operators.
  struct Case {
    const char* name;
    std::string outer;  // content of the form the pages draw
    std::string inner;  // content of a form drawn by it, or empty
  };
  const std::string marked = "BT /F1 24 Tf 72 600 Td (Alpha SECRET Omega) Tj ET";
  const std::string kept = "BT /F1 24 Tf 72 500 Td (Keep this line) Tj ET";
  const std::vector<Case> cases = {
      {"in the form", marked + " " + kept, ""},
      {"in a form inside it", "q /Fm2 Do Q " + kept, marked},
      {"with quotes", "BT /F1 24 Tf 24 TL 72 624 Td (Alpha SECRET Omega) ' 0 0 (Keep this line) \" ET", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t first = first_extra_object(2);
    const std::string resources = fmt::format("/Font << /F1 3 0 R >> /XObject << /Fm1 {} 0 R >>", first + 1);
    // Only the case with an inner form names `/Fm2`. Its number `first + 2` holds because that
    // form is appended below as the third extra object; without it the reference would lead
    // nowhere.
    const std::string outer_resources =
        c.inner.empty() ? "/Font << /F1 3 0 R >>" : fmt::format("/Font << /F1 3 0 R >> /XObject << /Fm2 {} 0 R >>", first + 2);
    std::vector<std::string> objects = {
        redact_highlight({140, 595, 231, 622}),
        stream_object("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << " + outer_resources + " >>",
                      c.outer)};
    if (!c.inner.empty())
      objects.push_back(stream_object(
          "/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >>", c.inner));
    const fs::path file = write_file(
        "redact-form-word.pdf",
        pdf_with_pages({PageSpec{"/Fm1 Do BT /F1 12 Tf 72 200 Td (Page text) Tj ET",
                                 "/MediaBox [0 0 595 842] " + annots_entry(first, 1), resources},
                        PageSpec{"/Fm1 Do", "/MediaBox [0 0 595 842]", resources}},
                       "", objects));
    const auto doc = static_cast<pdf::DocId>(open_ok(file));
    auto report = apply_on(doc);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->traces, 0u);
    EXPECT_TRUE(report->rasterPages.empty());
    // A text object inside a form goes as a whole, with no part of it set again, so unmarked words
    // are lost too and the page has to be reported.
    EXPECT_EQ(report->bluntPages, (std::vector<std::uint32_t>{0})) << "Alpha and Omega went with the marked word";
    const fs::path saved = file.parent_path() / "redact-form-word (redacted).pdf";
    Saver saver;
    auto result = saver.save(doc, file, saved);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->redaction->file->traces, 0u);
    const std::string page1 = pdftotext_of(saved, 1), page2 = pdftotext_of(saved, 2);
    EXPECT_EQ(page1.find("SECRET"), std::string::npos) << page1;
    EXPECT_NE(page1.find("Keep this line"), std::string::npos) << page1;
    EXPECT_NE(page1.find("Page text"), std::string::npos) << page1;
    // Page 1 must have been given a form of its own. If the shared stream had been changed
    // instead, the word would be missing here as well.
    EXPECT_NE(page2.find("Alpha SECRET Omega"), std::string::npos) << "the other page draws the form as it was";
    EXPECT_NE(page2.find("Keep this line"), std::string::npos) << page2;
    close_doc(engine(), doc);
  }
}

// One pixel of the first row of the first picture inside the first form of a
// page; negative when there is none.
int form_picture_pixel(pdf::EngineDoc& d, const fs::path& file, int index, int col) {
  auto loaded = pdfium::load_document(d.pdf, slurp(file));
  if (!loaded) return -1;
  auto page = pdfium::load_page(d.pdf, loaded->get(), index);
  for (int i = 0, n = d.pdf->FPDFPage_CountObjects(page->get()); i < n; ++i) {
    FPDF_PAGEOBJECT form = d.pdf->FPDFPage_GetObject(page->get(), i);
    // 5 is PDFium's type for a form object. Its children are listed by calls of their own, and
    // only those directly in it are looked at.
    if (d.pdf->FPDFPageObj_GetType(form) != 5) continue;
    for (int j = 0, m = d.pdf->FPDFFormObj_CountObjects(form); j < m; ++j) {
      FPDF_PAGEOBJECT child = d.pdf->FPDFFormObj_GetObject(form, j);
      if (d.pdf->FPDFPageObj_GetType(child) != 3) continue;
      auto bitmap = pdfium::adopt<pdfium::Bitmap>(d.pdf, d.pdf->FPDFImageObj_GetBitmap(child));
      if (!bitmap || d.pdf->FPDFBitmap_GetFormat(bitmap.get()) != 1) return -2;
      return static_cast<const std::uint8_t*>(d.pdf->FPDFBitmap_GetBuffer(bitmap.get()))[col];
    }
  }
  return -3;
}

// The picture covers x 100–300 and the mark its first column, 100–150. The same form is drawn on
// both pages, so rewriting its pixels would also change the page nobody marked.
TEST(ContentRedaction, APictureInAFormUsedOnTwoPagesTurnsOnlyTheMarkedPageIntoAPicture) {
  const std::size_t first = first_extra_object(2);
  const std::string resources = fmt::format("/XObject << /Fm1 {} 0 R >>", first + 1);
  const fs::path file = write_file(
      "redact-form-picture.pdf",
      pdf_with_pages({PageSpec{"/Fm1 Do", "/MediaBox [0 0 595 842] " + annots_entry(first, 1), resources},
                      PageSpec{"/Fm1 Do", "/MediaBox [0 0 595 842]", resources}},
                     "",
                     {redact_highlight({100, 300, 150, 500}),
                      stream_object(fmt::format("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << "
                                                "/XObject << /Im1 {} 0 R >> >>",
                                                first + 2),
                                    "q 200 0 0 200 100 300 cm /Im1 Do Q"),
                      image_object("/ColorSpace /DeviceGray", repeat("C8", 16))}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc);
  ASSERT_TRUE(report) << report.error();
  const fs::path saved = file.parent_path() / "redact-form-picture (redacted).pdf";
  Saver saver;
  ASSERT_TRUE(saver.save(doc, file, saved));
  // A form's own content is never rewritten, so the marked page is pictured
  // and the other page keeps the form as it was.
  EXPECT_EQ(report->rasterPages, (std::vector<std::uint32_t>{0}));
  on_doc(doc, [&](pdf::EngineDoc& d) {
    EXPECT_EQ(form_picture_pixel(d, saved, 0, 0), -3) << "the pictured page holds no form";
    // 0xC8 is 200, the value the picture was made with; column 0 is the one that would have
    // changed had the mark reached this page.
    EXPECT_EQ(form_picture_pixel(d, saved, 1, 0), 200);
  });
  close_doc(engine(), doc);
}

// The mark is given in the page's own coordinates, while the label has to be readable on the page
// as it is shown. The saved file is measured with pdftotext, whose boxes follow the shown page,
// with y counted from the top.
TEST(ContentRedaction, OnARotatedPageTheMarkedWordGoesAndTheLabelSitsInTheBoxAsShown) {
  const std::size_t first = first_extra_object(1);
  const fs::path file = write_file(
      "redact-rotated.pdf",
      pdf_with_pages({PageSpec{"BT /F1 24 Tf 72 600 Td (Alpha SECRET Omega) Tj ET",
                               "/MediaBox [0 0 595 842] /Rotate 90 " + annots_entry(first, 1)}},
                     "", {redact_highlight({140, 595, 231, 622}, "B1")}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc);
  ASSERT_TRUE(report) << report.error();
  const fs::path saved = file.parent_path() / "redact-rotated (redacted).pdf";
  Saver saver;
  ASSERT_TRUE(saver.save(doc, file, saved));
  expect_nowhere(saved, "SECRET");
  const std::string bbox = command_output("pdftotext -bbox '" + saved.string() + "' -");
  // The angle brackets make this match a word that is B1 and nothing more. The search then goes
  // backwards to the opening tag of that same word, which holds its box.
  const auto at = bbox.find(">B1<");
  ASSERT_NE(at, std::string::npos) << bbox;
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  // All four numbers have to be read, or the checks below would compare the zeros set above.
  ASSERT_EQ(std::sscanf(bbox.c_str() + bbox.rfind("<word", at),
                        "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x_min, &y_min, &x_max, &y_max),
            4);
  // A quarter turn clockwise shows page point (x, y) at (y, x): the box is
  // x 595–622, y 140–231 as shown, and the label reads across it.
  EXPECT_NEAR((x_min + x_max) / 2, (595 + 622) / 2.0, 2);
  EXPECT_NEAR((y_min + y_max) / 2, (140 + 231) / 2.0, 2);
  EXPECT_GT(x_max - x_min, 0);
  // The box is 27 pt wide and 91 pt high as shown. A label turned with the page would run along
  // the long side, so its extent in y is kept under 20.
  EXPECT_LT(y_max - y_min, 20) << "the label runs along the shown page's horizontal";
  close_doc(engine(), doc);
}

}  // namespace
}  // namespace velmo::doc::redact
