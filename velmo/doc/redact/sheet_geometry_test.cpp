// Redaction on real sheet sizes: A4, A1 and 36 × 24 in, boxes away from the
// origin, crop boxes and all four rotations, with positions checked against
// poppler's word boxes; and a line set in an embedded TrueType font.
#include <gtest/gtest.h>

#include "velmo/doc/redact/redact_test_support.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace velmo::doc::redact {
namespace {

using namespace testing;

// One page layout, in points. Without a crop box the media box is what is visible; rotation is in
// degrees clockwise, as in the page's /Rotate entry.
struct Sheet {
  const char* name;
  float x0, y0, x1, y1;        // media box
  std::optional<MarkBox> crop;  // crop box inside it
  int rotation;
};

// Where poppler shows page point (x, y) of a page with this visible box and
// rotation: origin top left, y down.
std::pair<double, double> shown(const MarkBox& v, int rotation, double x, double y) {
  // Subtracting the visible box first makes the result relative to what is shown, wherever the
  // sheet's origin lies. With the box (150, 250) to (2000, 1800) at 270, the lower left corner
  // goes to (1550, 1850), the lower right of a page shown 1550 wide and 1850 high. Any other
  // rotation is treated as 0.
  switch (rotation) {
    case 90: return {y - v.y0, x - v.x0};
    case 180: return {v.x1 - x, y - v.y0};
    case 270: return {v.y1 - y, v.x1 - x};
    default: return {x - v.x0, v.y1 - y};
  }
}

// In points from the top left of the shown page, y downwards, the same space that shown() answers
// in.
struct WordBox {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// Finds the first element whose whole text is `word`; a longer word containing it does not match.
// The -cropbox option makes the positions relative to the crop box, as shown() expects.
std::optional<WordBox> poppler_word(const fs::path& file, const std::string& word) {
  const std::string bbox = command_output("pdftotext -cropbox -bbox '" + file.string() + "' -");
  const auto at = bbox.find(">" + word + "<");
  if (at == std::string::npos) return std::nullopt;
  WordBox box;
  // Searching backwards from the match reaches the opening tag of that same word. Unless all four
  // numbers are read there is no result.
  if (std::sscanf(bbox.c_str() + bbox.rfind("<word", at), "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                  &box.x_min, &box.y_min, &box.x_max, &box.y_max) != 4)
    return std::nullopt;
  return box;
}

// Redacts and saves the same line on each sheet, then compares where poppler finds the label and
// the remaining text with positions worked out from the page geometry.
TEST(SheetGeometry, TheMarkedWordGoesAndTheLabelSitsInTheShownBoxOnEverySheet) {
  // Together these cover all four rotations, origins that are positive, zero and negative, and
  // crop boxes smaller than the sheet. The arch-d sheets measure 2592 by 1728 points, which is 36
  // by 24 inches.
  const std::vector<Sheet> sheets{
      {"a4", 0, 0, 595.276f, 841.89f, std::nullopt, 0},
      {"a1-90", 0, 0, 2383.94f, 1683.78f, std::nullopt, 90},
      {"arch-d-origin-180", 100, 200, 2692, 1928, std::nullopt, 180},
      {"arch-d-crop-270", 100, 200, 2692, 1928, MarkBox{150, 250, 2000, 1800}, 270},
      {"a1-crop-0", -50, -50, 2333.94f, 1633.78f, MarkBox{0, 0, 1200, 900}, 0},
  };
  for (const Sheet& sheet : sheets) {
    // Names the sheet in any failure message. A failing ASSERT still ends the whole test, so later
    // sheets are then not tried.
    SCOPED_TRACE(sheet.name);
    // The line stands 300 pt in from the visible box's lower left corner.
    const MarkBox visible = sheet.crop.value_or(MarkBox{sheet.x0, sheet.y0, sheet.x1, sheet.y1});
    // Measured from the visible box, so the line is on show even where the crop box cuts away part
    // of the sheet.
    const float tx = visible.x0 + 300, ty = visible.y0 + 300;
    // "Alpha " is about 66 pt at 24 pt; SECRET about 90 pt.
    const MarkBox mark{tx + 68, ty - 5, tx + 159, ty + 22};
    std::string entries = fmt::format("/MediaBox [{} {} {} {}] /Rotate {} ", sheet.x0, sheet.y0, sheet.x1, sheet.y1,
                                      sheet.rotation);
    if (sheet.crop)
      entries += fmt::format("/CropBox [{} {} {} {}] ", sheet.crop->x0, sheet.crop->y0, sheet.crop->x1, sheet.crop->y1);
    const std::size_t first = first_extra_object(1);
    const fs::path file = write_file(
        std::string("sheet-") + sheet.name + ".pdf",
        pdf_with_pages({PageSpec{fmt::format("BT /F1 24 Tf {} {} Td (Alpha SECRET Omega) Tj ET", tx, ty),
                                 entries + annots_entry(first, 1)}},
                       "", {redact_highlight(mark, "B1")}));
    const auto doc = static_cast<pdf::DocId>(open_ok(file));
    auto report = apply_on(doc);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->marks, 1u);
    EXPECT_TRUE(report->bluntPages.empty()) << "the line is cut, not removed";
    const fs::path saved = file.parent_path() / (std::string("sheet-") + sheet.name + " (redacted).pdf");
    Saver saver;
    auto result = saver.save(doc, file, saved);
    ASSERT_TRUE(result) << result.error();
    close_doc(engine(), doc);

    expect_nowhere(saved, "SECRET");
    const std::string text = pdftotext_of(saved);
    EXPECT_NE(text.find("Alpha"), std::string::npos) << text;
    EXPECT_NE(text.find("Omega"), std::string::npos) << text;
    auto label = poppler_word(saved, "B1");
    ASSERT_TRUE(label);
    // Rotation may swap which corner is left or upper, so only the midpoint of the two is used. On
    // a1-90 the mark (368, 295) to (459, 322) is shown from (295, 368) to (322, 459), and the
    // label's centre is expected near (308.5, 413.5).
    const auto [ax, ay] = shown(visible, sheet.rotation, mark.x0, mark.y0);
    const auto [bx, by] = shown(visible, sheet.rotation, mark.x1, mark.y1);
    EXPECT_NEAR((label->x_min + label->x_max) / 2, (ax + bx) / 2, 2);
    EXPECT_NEAR((label->y_min + label->y_max) / 2, (ay + by) / 2, 2);
    // The mark is 91 by 27, so on the quarter-turned sheets it is shown 27 wide and 91 high. The
    // label must still read across it, at size 11 on every sheet.
    EXPECT_LT(label->y_max - label->y_min, 16) << "the label reads across the shown page";
    // Omega keeps its place on the sheet.
    auto omega = poppler_word(saved, "Omega");
    ASSERT_TRUE(omega);
    // The sum is the advance widths of the 13 characters of "Alpha SECRET " in ems: 7.169 at 24
    // pt, or about 172 pt from the line's start. On the a4 sheet Omega therefore begins near x =
    // 472.
    const auto [ox, oy] = shown(visible, sheet.rotation, tx + 24 * (0.667 + 0.222 + 0.556 + 0.556 + 0.556 + 0.278 +
                                                                   0.667 + 0.667 + 0.722 + 0.722 + 0.667 + 0.611 +
                                                                   0.278),
                                ty);
    // The edge compared is the one where the word starts. Text runs right at 0, left at 180, down
    // the shown page at 90 and up it at 270.
    if (sheet.rotation == 0) EXPECT_NEAR(omega->x_min, ox, 1);
    if (sheet.rotation == 180) EXPECT_NEAR(omega->x_max, ox, 1);
    if (sheet.rotation == 90) EXPECT_NEAR(omega->y_min, oy, 1);
    if (sheet.rotation == 270) EXPECT_NEAR(omega->y_max, oy, 1);
  }
}

// A page set by PDFium in an embedded TrueType font (Carlito, from
// fonts-crosextra-carlito), as other programs embed fonts.
std::string embedded_font_pdf(const pdfium::Pdfium& pdf) {
  // Read from the installed font package. If it is missing the function answers an empty string,
  // which the test below reports as a failure.
  const std::string font_file = slurp("/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf");
  auto doc = pdfium::create_document(pdf);
  if (!doc || font_file.empty()) return {};
  FPDF_PAGE page = pdf->FPDFPage_New(doc->get(), 0, 595.276, 841.89);
  // The final argument asks PDFium for a CID font.
  auto font = pdfium::adopt<pdfium::Font>(
      pdf, pdf->FPDFText_LoadFont(doc->get(), reinterpret_cast<const std::uint8_t*>(font_file.data()),
                                  static_cast<std::uint32_t>(font_file.size()), FPDF_FONT_TRUETYPE, true));
  // Only the first line gets marked; the second is there to show that unmarked text survives.
  for (auto [y, line] : {std::pair{700.0, "Alpha SECRET Omega"}, {600.0, "Nothing marked here"}}) {
    FPDF_PAGEOBJECT text = pdf->FPDFPageObj_CreateTextObj(doc->get(), font.get(), 24);
    const pdfium::WideString wide(line);
    pdf->FPDFText_SetText(text, wide.get());
    pdf->FPDFPageObj_Transform(text, 1, 0, 0, 1, 72, y);
    // The page takes ownership of the text object here, so it is not freed in this function.
    pdf->FPDFPage_InsertObject(page, text);
  }
  // Without this the inserted lines would not reach the page's content stream, and the saved file
  // would lack them.
  pdf->FPDFPage_GenerateContent(page);
  pdf->FPDF_ClosePage(page);
  auto bytes = pdfium::save_document(pdf, doc->get());
  return bytes ? *bytes : std::string();
}

// Covers text in an embedded font and a mark that has only a Rect, placed where poppler reports
// the word.
TEST(SheetGeometry, AWordSetInAnEmbeddedFontIsRemovedAndTheRestOfTheLineStays) {
  std::string made;
  // This document is opened only to reach the engine's PDFium, with which the real test file is
  // then built.
  on_doc(static_cast<pdf::DocId>(open_ok(write_file("embedded-seed.pdf", small_pdf()))),
         [&](pdf::EngineDoc& d) { made = embedded_font_pdf(d.pdf); });
  ASSERT_FALSE(made.empty());
  const fs::path plain = write_file("embedded-plain.pdf", made);
  // Where poppler sees the word decides the mark.
  auto secret = poppler_word(plain, "SECRET");
  ASSERT_TRUE(secret);
  // Poppler counts y down from the top and the page counts it up from the bottom, so the word's
  // y_max becomes the mark's lower edge: 145 would give 841.89 - 145 - 1 = 695.89. The mark is one
  // point larger than the word on every side.
  const MarkBox mark{static_cast<float>(secret->x_min) - 1, static_cast<float>(841.89 - secret->y_max) - 1,
                     static_cast<float>(secret->x_max) + 1, static_cast<float>(841.89 - secret->y_min) + 1};
  // The mark is added with PDFium, as another program would.
  const auto seed = static_cast<pdf::DocId>(open_ok(plain));
  std::string marked;
  on_doc(seed, [&](pdf::EngineDoc& d) {
    auto page = pdfium::load_page(d.pdf, d.handle(), 0);
    // Subtype 9 is Highlight, so the annotation counts as a mark only through the spec set below.
    auto annot = pdfium::adopt<pdfium::Annotation>(d.pdf, d.pdf->FPDFPage_CreateAnnot(page->get(), 9));
    // The fields run left, top, right, bottom, hence y1 before y0.
    FS_RECTF rect{mark.x0, mark.y1, mark.x1, mark.y0};
    d.pdf->FPDFAnnot_SetRect(annot.get(), &rect);
    // Starts exactly as the recogniser requires and has no label. No quadrilaterals are attached,
    // so the mark's box comes from the Rect set above.
    const pdfium::WideString spec(R"({"kind":"redact","rects":[[0,0,1,1]]})");
    d.pdf->FPDFAnnot_SetStringValue(annot.get(), "ZkSpec", spec.get());
    // The annotation is closed before its page, and both before the document is saved.
    annot.reset();
    page->reset();
    marked = pdfium::save_document(d.pdf, d.handle()).value_or("");
  });
  close_doc(engine(), seed);
  const fs::path file = write_file("embedded-marked.pdf", marked);
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->marks, 1u);
  const fs::path saved = file.parent_path() / "embedded-marked (redacted).pdf";
  Saver saver;
  ASSERT_TRUE(saver.save(doc, file, saved));
  close_doc(engine(), doc);
  const std::string text = pdftotext_of(saved);
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  EXPECT_NE(text.find("Nothing marked here"), std::string::npos) << text;
  // The embedded font sets the runs again, so only the word goes.
  EXPECT_TRUE(report->bluntPages.empty());
  EXPECT_NE(text.find("Alpha"), std::string::npos) << text;
  EXPECT_NE(text.find("Omega"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmo::doc::redact
