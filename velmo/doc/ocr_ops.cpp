/*
 * Applies two text operations to scanned pages: one hands recognised words to the invisible text
 * layer, the other replaces scanned lines with visible text. For the visible kind, geometry is
 * worked out in displayed-page coordinates, a filled cover and one text object per line are built
 * off the page, and only then are they inserted and the content regenerated. Its font lives in the
 * document's font table, so later calls reuse it. Both operations return an empty batch as their
 * inverse.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "velmo/doc/later_ops.h"
#include "velmo/doc/ocr_text_layer.h"
#include "velmo/doc/scan_lines.h"
#include "velmo/ocr/font_file.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/page_walkers.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace velmo::doc {
namespace {

constexpr const char* kScanFontKey = "arial.ttf";

// The Unicode font scanned text is drawn in, loaded once per document.
std::expected<FPDF_FONT, std::string> scan_text_font(pdf::EngineDoc& doc) {
  // The table owns the font; callers get a bare handle that is valid only while this entry stays.
  if (auto cached = doc.fonts.find(kScanFontKey); cached != doc.fonts.end()) return cached->second.get();
  auto file = ocr::font_file_for("Arial");
  std::string bytes;
  if (file) {
    std::ifstream in(*file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A font that was not found and a file that could not be read both end up here, since each
  // leaves the bytes empty.
  if (bytes.empty())
    return std::unexpected(std::string("Velmo can't find Arial on this computer, so scanned text can't be drawn as real text."));
  if (!ocr::embedding_allowed(bytes))
    return std::unexpected(
        std::string("Arial on this computer doesn't allow embedding, so scanned text can't be drawn as real text."));
  FPDF_FONT font = doc.pdf->FPDFText_LoadFont(doc.handle(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              static_cast<std::uint32_t>(bytes.size()), FPDF_FONT_TRUETYPE, 1);
  if (!font) return std::unexpected(std::string("could not load a font for the recognised text"));
  doc.fonts.insert_or_assign(kScanFontKey, pdfium::adopt<pdfium::Font>(doc.pdf, font));
  return font;
}

// Builds the matrix from three probes: the image of the origin gives the translation, and the
// steps to (1, 0) and (0, 1) give the two axes. If the origin maps to (0, 792), (1, 0) to (1, 792)
// and (0, 1) to (0, 791), the result is {1, 0, 0, -1, 0, 792}. This relies on from_view being
// affine.
pdf::Matrix view_to_page(const pdf::PageGeometry& g) {
  const pdf::ViewPoint o = pdf::from_view(g, 0, 0), x = pdf::from_view(g, 1, 0), y = pdf::from_view(g, 0, 1);
  return {x.x - o.x, x.y - o.y, y.x - o.x, y.y - o.y, o.x, o.y};
}

}  // namespace

// Undone through the snapshot its job takes first, so the inverse is empty.
OpResult add_ocr_text(EngineDoc& doc, const op::AddOcrText& ocr) {
  if (auto written = write_ocr_text_layer(doc, ocr.pages); !written) return std::unexpected(written.error());
  return DocOp{op::Batch{}};
}

// Scanned lines become real text in one size over a cover of the paper's
// colour that hides the scanned lettering.
OpResult scan_text_op(EngineDoc& doc, const op::ScanText& value) {
  const edit::ScanText& scan = value.scan;
  const pdfium::Pdfium& pdf = doc.pdf;
  // The first line is the reference for the left edge and the bounds below, so an empty list must
  // stop here.
  if (scan.lines.empty()) return std::unexpected(std::string("no text was found there"));
  auto font = scan_text_font(doc);
  if (!font) return std::unexpected(font.error());

  auto entry = std::find_if(doc.pages.begin(), doc.pages.end(), [&](const pdf::PageEntry& p) { return p.uid == scan.uid; });
  if (entry == doc.pages.end()) return std::unexpected(std::string(pdf::kPageNotFound));
  const float page_w = entry->w, page_h = entry->h;
  // Drops the kept rendered page, which would otherwise go on showing the old content.
  doc.rendered_page.clear();
  auto page = pdfium::load_page(pdf, doc.handle(), static_cast<int>(entry - doc.pages.begin()));
  if (!page) return std::unexpected(page.error());
  const pdf::PageGeometry geometry = pdf::page_geometry(pdf, page->get());
  const pdf::Matrix to_page = view_to_page(geometry);

  const float size = common_scan_size(scan_line_font_sizes(pdf, doc.handle(), *font, scan.lines));
  const std::vector<float> baselines = scan_line_baselines(scan.lines, size);
  std::vector<float> lefts;
  float x0 = scan.lines[0].rect[0], y0 = scan.lines[0].rect[1], x1 = x0, y1 = y0;
  for (const edit::ScanLine& line : scan.lines) {
    const auto [x, y, w, h] = line.rect;
    // Small differences in the left edge are evened out to the first line's. At size 12 with the
    // first line at 72, a line at 77 moves to 72, while one at 80 keeps its indent. The cover's
    // bounds still use the unadjusted boxes.
    lefts.push_back(std::fabs(x - scan.lines[0].rect[0]) <= 0.5f * size ? scan.lines[0].rect[0] : x);
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x + w);
    y1 = std::max(y1, y + h);
  }
  const float pad = 0.3f * size;
  const float left = std::max(x0 - pad, 0.0f), right = std::min(x1 + pad, page_w);
  const float top = std::max(y0 - pad, 0.0f), bottom = std::min(y1 + pad, page_h);
  // The padded box is clamped to the sheet, so one lying wholly outside ends up with its edges
  // crossed. The negated comparisons also reject NaN.
  if (!(left < right) || !(top < bottom)) return std::unexpected(std::string("That box is outside the sheet."));

  // The box comes back as left, bottom, right, top in page space, whatever the page's rotation,
  // while the rectangle call wants a corner with width and height.
  const auto box = display_rect_to_page({left, top, right - left, bottom - top}, geometry);
  pdfium::PageObject cover = pdfium::adopt<pdfium::PageObject>(
      pdf, pdf->FPDFPageObj_CreateNewRect(static_cast<float>(box[0]), static_cast<float>(box[1]),
                                          static_cast<float>(box[2] - box[0]), static_cast<float>(box[3] - box[1])));
  if (!cover) return std::unexpected(std::string("PDFium could not draw the cover"));
  pdf->FPDFPageObj_SetFillColor(cover.get(), scan.paper[0], scan.paper[1], scan.paper[2], 255);
  pdf->FPDFPath_SetDrawMode(cover.get(), FPDF_FILLMODE_WINDING, 0);

  // The text objects are held here until every line has one, so a failure midway returns with the
  // page still untouched.
  std::vector<pdfium::PageObject> texts;
  for (std::size_t i = 0; i < scan.lines.size(); ++i) {
    pdfium::PageObject text =
        pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_CreateTextObj(doc.handle(), *font, size));
    if (!text) return std::unexpected(std::string("PDFium could not create text"));
    const pdfium::WideString wide(scan.lines[i].text);
    pdf->FPDFText_SetText(text.get(), wide.get());
    pdf->FPDFPageObj_SetFillColor(text.get(), scan.ink[0], scan.ink[1], scan.ink[2], 255);
    // Text space to the displayed page (y up on the display), then to page space.
    const pdf::Matrix shown{1, 0, 0, -1, lefts[i], baselines[i]};
    // For a line at left 72 with baseline 100, a point 12 units up in text space lands at (72, 88)
    // on the display, above the baseline because y grows downwards there. The second matrix then
    // takes it to page space, rotation included.
    const pdf::Matrix m = pdf::followed_by(shown, to_page);
    pdf->FPDFPageObj_Transform(text.get(), m.a, m.b, m.c, m.d, m.e, m.f);
    texts.push_back(std::move(text));
  }
  // The cover goes in before the texts because later page objects paint over earlier ones; the
  // other way round it would hide the new text.
  pdfium::insert_object(pdf, page->get(), std::move(cover));
  for (pdfium::PageObject& text : texts) pdfium::insert_object(pdf, page->get(), std::move(text));
  // Inserted objects reach the page's content stream only through this call; without it they would
  // be missing from a saved file.
  if (!pdf->FPDFPage_GenerateContent(page->get()))
    return std::unexpected(std::string("PDFium could not write the page's content"));
  page->reset();
  pdf::refresh_page_sizes(doc, {scan.uid});
  return DocOp{op::Batch{}};
}

}  // namespace velmo::doc
