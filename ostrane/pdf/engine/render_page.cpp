#include "ostrane/pdf/engine/render_page.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "velmo/pdf/image_buffer.h"
#include "velmo/pdf/page_to_draw.h"
#include "velmo/pdf/region.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"

namespace ostrane::pdf {
namespace pdfium = velmo::pdfium;

namespace {

// Halves away from zero; beyond the signed 32-bit range it saturates, and a
// value that is not a number gives 0.
std::uint32_t round_pixels(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  const double rounded = std::round(value);
  if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<std::uint32_t>(rounded);
}

constexpr int kRenderFlags = FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER;
constexpr std::size_t kHeaderBytes = velmo::pdf::kImageHeaderSize;

// The page is drawn onto a transparent bitmap and then laid on white, as
// other readers put a page on its paper: drawn straight onto white, a blend
// inside a group that is not isolated takes the white for its backdrop (a
// Difference then turns everything inverted). PDFium's own merge of a pixel
// over an opaque one, so a plain page comes out as it would on white.
void lay_on_white(std::uint8_t* pixels, std::size_t count) {
  for (std::uint8_t* p = pixels; p != pixels + count * 4; p += 4) {
    const int alpha = p[3];
    if (alpha == 255) continue;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(((p[c] - 255) * alpha + 255 * 255) / 255);
    p[3] = 255;
  }
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> render_size(float pw, float ph, std::uint32_t width) {
  const std::uint32_t w = std::clamp(width, kRenderMinWidth, kRenderMaxSide);
  double scale = static_cast<double>(w) / pw;
  if (ph * scale > kRenderMaxSide) scale = kRenderMaxSide / static_cast<double>(ph);
  // A page with no area (a crop box wholly outside its media box leaves
  // none) is still drawn, a pixel at least each way, as the drawing app does.
  return {std::max(1u, round_pixels(pw * scale)), std::max(1u, round_pixels(ph * scale))};
}

std::expected<PageCut, std::string> cut_of_page(float pw, float ph, std::uint32_t width, const PixelRect& rect) {
  const double scale = static_cast<double>(std::clamp(width, kRenderMinWidth, kRegionMaxWidth)) / pw;
  PageCut cut{round_pixels(pw * scale), round_pixels(ph * scale), rect};
  if (rect.w == 0 || rect.h == 0 || rect.x >= cut.page_w || rect.y >= cut.page_h)
    return std::unexpected(std::string("that part lies outside the page"));
  cut.part.w = std::min({rect.w, cut.page_w - rect.x, kRenderMaxSide});
  cut.part.h = std::min({rect.h, cut.page_h - rect.y, kRenderMaxSide});
  return cut;
}

namespace {

// Renders `cut.part` of the page drawn `cut.page_w` × `cut.page_h`: the same
// call for a whole page (the part is all of it) and for a close-up, so the
// pixels of both agree.
std::expected<std::vector<std::uint8_t>, std::string> draw_cut(DocSession& session,
                                                               const velmo::pdf::PageToDraw& drawn,
                                                               const PageCut& cut) {
  FPDF_PAGE page = drawn.get();
  const pdfium::Pdfium& pdf = session.pdf;
  const auto [x, y, w, h] = cut.part;
  if (w == 0 || h == 0 || w > kRenderMaxSide || h > kRenderMaxSide)
    return std::unexpected(pdfium::pdfium_error_text(FPDF_ERR_PAGE));
  // PDFium draws straight into the reply's buffer, after its eight header
  // bytes: the picture exists once, not once in PDFium and once in the reply.
  // The buffer starts clear, the transparent bitmap the page is drawn onto.
  std::vector<std::uint8_t> out = velmo::pdf::make_filled_image_buffer(w, h, 0);
  auto bitmap = pdfium::bitmap_over(pdf, static_cast<int>(w), static_cast<int>(h), FPDFBitmap_BGRA,
                                    out.data() + kHeaderBytes);
  if (!bitmap) return std::unexpected(pdfium::last_error_text(pdf));
  const int left = -static_cast<int>(x), top = -static_cast<int>(y);
  const int size_x = static_cast<int>(cut.page_w), size_y = static_cast<int>(cut.page_h);
  pdf->FPDF_RenderPageBitmap(bitmap.get(), page, left, top, size_x, size_y, 0, kRenderFlags);
  if (FPDF_FORMHANDLE form = drawn.is_copy() ? nullptr : session.form_handle()) {
    pdf->FORM_OnAfterLoadPage(page, form);
    pdf->FPDF_FFLDraw(form, bitmap.get(), page, left, top, size_x, size_y, 0, kRenderFlags);
    pdf->FORM_OnBeforeClosePage(page, form);
  }
  lay_on_white(out.data() + kHeaderBytes, std::size_t{w} * h);
  return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> render_page_bitmap(DocSession& session, PageUid uid,
                                                                         std::uint32_t width,
                                                                         const std::optional<PixelRect>& rect) {
  const auto entry = std::ranges::find(session.pages, uid, &PageInfo::uid);
  if (entry == session.pages.end()) return std::unexpected(std::string(kPageNotFound));
  const pdfium::Pdfium& pdf = session.pdf;
  const int index = static_cast<int>(entry - session.pages.begin());
  auto page = pdfium::load_page(pdf, session.handle(), index);
  if (!page) return std::unexpected(page.error());
  auto drawn = velmo::pdf::page_to_draw(pdf, session.handle(), index, page->get());
  if (!drawn) return std::unexpected(drawn.error());
  const float pw = pdf->FPDF_GetPageWidthF(page->get());
  const float ph = pdf->FPDF_GetPageHeightF(page->get());
  if (rect) {
    auto cut = cut_of_page(pw, ph, width, *rect);
    if (!cut) return std::unexpected(cut.error());
    return draw_cut(session, *drawn, *cut);
  }
  const auto [w, h] = render_size(pw, ph, width);
  return draw_cut(session, *drawn, PageCut{w, h, PixelRect{0, 0, w, h}});
}

}  // namespace ostrane::pdf
