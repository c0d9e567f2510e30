// A scanned box redrawn as real text: a cover of the paper's colour over the
// lines, then each line in Arial at one common size in the ink's colour,
// marked so that later text edits know it came from a scan.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "ostrane/doc/recognised_text.h"
#include "ostrane/session/page_helpers.h"
#include "velmo/doc/pdfium_routines.h"
#include "velmo/doc/scan_lines.h"
#include "velmo/ocr/font_file.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/pdf/view_space.h"

namespace ostrane::doc {
namespace {

namespace pdfium = velmo::pdfium;
using velmo::edit::ScanLine;
using velmo::pdf::PageViewTransform;

// The key of the font's entry in session.fonts. A second scan box in the same session finds the
// font here and doesn't read the file again.
constexpr const char* kScanFontKey = "arial.ttf";
constexpr const char* kScanMark = "QzScanText";

// Gives a borrowed handle: session.fonts owns the font, so callers must not close it, and it lasts
// as long as that entry does.
std::expected<FPDF_FONT, std::string> scan_font(pdf::DocSession& session) {
  if (auto cached = session.fonts.find(kScanFontKey); cached != session.fonts.end())
    return cached->second.get();
  std::string bytes;
  if (auto file = velmo::ocr::font_file_for("Arial")) {
    std::ifstream in(*file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A font file that isn't found and one that can't be read both end here, since `bytes` stays
  // empty either way.
  if (bytes.empty()) return std::unexpected(std::string("Arial isn't installed on this PC, so the text can't be drawn."));
  // The last argument, 1, loads the font as a CID font, so the recognised text isn't held to the
  // characters of a one-byte encoding.
  FPDF_FONT font = session.pdf->FPDFText_LoadFont(session.handle(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                     static_cast<std::uint32_t>(bytes.size()), FPDF_FONT_TRUETYPE, 1);
  if (!font) return std::unexpected(std::string("could not load a font for the recognised text"));
  session.fonts.insert_or_assign(kScanFontKey, pdfium::adopt<pdfium::Font>(session.pdf, font));
  return font;
}

// Shown unturned: the page's x axis runs right on the screen.
bool upright(const PageViewTransform& view) {
  // An x axis of (1, 0) passes. A quarter turn, (0, 1), fails the first test, and so does a half
  // turn, (-1, 0). A slight slant passes until the axis runs more down or up than right.
  return view.x_axis[0] > 0 && view.x_axis[0] >= std::fabs(view.x_axis[1]);
}

// cover_of sorts the corners, so left <= right and bottom <= top, and the width and height taken
// from them aren't negative.
struct Cover {
  float left, bottom, right, top;  // page space
};

// The lines' bounding box grown by 0.3 × size and kept on the page, in page space.
Cover cover_of(const std::vector<ScanLine>& lines, float size, const PageViewTransform& view, float page_w,
               float page_h) {
  // Starts from the first line, so `lines` must not be empty; add_scan_text refuses an empty scan
  // before it gets here. A rect is left, top, width and height in view space.
  float x0 = lines[0].rect[0], y0 = lines[0].rect[1], x1 = x0 + lines[0].rect[2], y1 = y0 + lines[0].rect[3];
  for (const ScanLine& line : lines) {
    x0 = std::min(x0, line.rect[0]);
    y0 = std::min(y0, line.rect[1]);
    x1 = std::max(x1, line.rect[0] + line.rect[2]);
    y1 = std::max(y1, line.rect[1] + line.rect[3]);
  }
  // At size 10 the pad is 3, so a single line of {72, 100, 200, 12} is covered from 69 to 275
  // across and from 97 to 115 down, unless the page ends sooner.
  const float pad = 0.3f * size;
  const float left = std::max(x0 - pad, 0.0f), right = std::min(x1 + pad, page_w);
  const float top = std::max(y0 - pad, 0.0f), bottom = std::min(y1 + pad, page_h);
  // View y runs down and page y runs up, so the view's top corner becomes the higher page value.
  // Taking the min and max of both corners puts them in order again.
  const auto a = velmo::doc::to_page(view, left, top), b = velmo::doc::to_page(view, right, bottom);
  return {static_cast<float>(std::min(a.x, b.x)), static_cast<float>(std::min(a.y, b.y)),
          static_cast<float>(std::max(a.x, b.x)), static_cast<float>(std::max(a.y, b.y))};
}

// Lines that start within half the size of the first line's left edge start on it.
std::vector<float> left_edges(const std::vector<ScanLine>& lines, float size) {
  // Each line is measured against the first one, not the one before it, so small drifts don't add
  // up. At size 12 the reach is 6: with the first line at 72, a line at 77 moves to 72 and one at
  // 79 keeps its indent.
  std::vector<float> lefts;
  const float first = lines[0].rect[0];
  for (const ScanLine& line : lines) lefts.push_back(std::fabs(line.rect[0] - first) <= 0.5f * size ? first : line.rect[0]);
  return lefts;
}

// The object returned belongs to the caller and is on no page yet. `placed` must be the whole way
// from text space to page space, because nothing else positions the line.
std::expected<pdfium::PageObject, std::string> line_object(pdf::DocSession& session, FPDF_FONT font, float size,
                                                           const std::string& text, const velmo::edit::Colour& ink,
                                                           float cover_right, const velmo::pdf::Matrix& placed) {
  const pdfium::Pdfium& pdf = session.pdf;
  pdfium::PageObject object = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_CreateTextObj(session.handle(), font, size));
  if (!object) return std::unexpected(std::string(kCouldNotCreateText));
  const pdfium::WideString wide(text);
  pdf->FPDFText_SetText(object.get(), wide.get());
  // The mark is written with the page's content and so stays with the text. "Right" holds the
  // cover's right edge in page space, the same for each line of the box. A line whose mark can't
  // be added is still drawn.
  if (FPDF_PAGEOBJECTMARK mark = pdf->FPDFPageObj_AddMark(object.get(), kScanMark))
    pdf->FPDFPageObjMark_SetFloatParam(session.handle(), object.get(), mark, "Right", cover_right);
  pdf->FPDFPageObj_SetFillColor(object.get(), ink[0], ink[1], ink[2], 255);
  pdf->FPDFPageObj_Transform(object.get(), placed.a, placed.b, placed.c, placed.d, placed.e, placed.f);
  return object;
}

}  // namespace

// The refusals for no lines, no font, an unknown page and a turned page all come before the first
// insertion, so they leave the page as it was.
OpResult add_scan_text(pdf::DocSession& session, const pdf::op::ScanText& value) {
  const velmo::edit::ScanText& scan = value.scan;
  if (scan.lines.empty()) return std::unexpected(std::string(kNoTextThere));
  auto font = scan_font(session);
  if (!font) return std::unexpected(font.error());
  auto page = load_page_by_uid(session, scan.uid);
  if (!page) return std::unexpected(page.error());
  if (!upright(page->view)) return std::unexpected(std::string(kRotatedPage));
  const pdfium::Pdfium& pdf = session.pdf;
  const pdf::PageInfo& info = session.pages[page->position];

  // The sizes are measured with the very font that draws the lines, which is why the font is
  // loaded first. Baselines, left edges and cover all follow from the one common size.
  const float size = velmo::doc::common_scan_size(
      velmo::doc::scan_line_font_sizes(pdf, session.handle(), *font, scan.lines));
  const std::vector<float> baselines = velmo::doc::scan_line_baselines(scan.lines, size);
  const std::vector<float> lefts = left_edges(scan.lines, size);
  const Cover cover = cover_of(scan.lines, size, page->view, info.w, info.h);

  // Page objects paint in the order they are inserted: the cover goes in first to hide the scan,
  // and the lines follow to stand on top of it.
  pdfium::PageObject rect = pdfium::adopt<pdfium::PageObject>(
      pdf, pdf->FPDFPageObj_CreateNewRect(cover.left, cover.bottom, cover.right - cover.left, cover.top - cover.bottom));
  if (!rect) return std::unexpected(std::string("PDFium could not draw the cover"));
  pdf->FPDFPageObj_SetFillColor(rect.get(), scan.paper[0], scan.paper[1], scan.paper[2], 255);
  // Filled with no stroke (the 0), so no outline shows around the paper's colour.
  pdf->FPDFPath_SetDrawMode(rect.get(), FPDF_FILLMODE_WINDING, 0);
  pdfium::insert_object(pdf, page->get(), std::move(rect));

  const velmo::pdf::Matrix to_page = view_to_page(page->view);
  // `lefts` has one entry for each line, so stopping at the shorter of the two lists also keeps
  // scan.lines[i] in range.
  for (std::size_t i = 0; i < std::min(baselines.size(), lefts.size()); ++i) {
    // Text space to the page as shown (y up on the screen), then to page space.
    const velmo::pdf::Matrix shown{1, 0, 0, -1, lefts[i], baselines[i]};
    auto line = line_object(session, *font, size, scan.lines[i].text, scan.ink, cover.right,
                            velmo::pdf::followed_by(shown, to_page));
    if (!line) return std::unexpected(line.error());
    pdfium::insert_object(pdf, page->get(), std::move(*line));
  }
  // PDFium keeps inserted objects in memory only; this call writes them into the page's content,
  // and a save would miss them without it.
  if (!pdf->FPDFPage_GenerateContent(page->get()))
    return std::unexpected(std::string("PDFium could not write the page's content"));
  page->page.reset();
  touch_pages(session, {scan.uid});
  return pdf::no_op();
}

}  // namespace ostrane::doc
