#include "ostrane/pdf/engine/render_page.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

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

void put_u32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr int kRenderFlags = FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER;
constexpr std::size_t kHeaderBytes = 8;

}  // namespace

std::pair<std::uint32_t, std::uint32_t> render_size(float pw, float ph, std::uint32_t width) {
  const std::uint32_t w = std::clamp(width, kRenderMinWidth, kRenderMaxSide);
  double scale = static_cast<double>(w) / pw;
  if (ph * scale > kRenderMaxSide) scale = kRenderMaxSide / static_cast<double>(ph);
  return {round_pixels(pw * scale), round_pixels(ph * scale)};
}

std::expected<std::vector<std::uint8_t>, std::string> render_page_bitmap(DocSession& session, PageUid uid,
                                                                         std::uint32_t width) {
  const auto entry = std::ranges::find(session.pages, uid, &PageInfo::uid);
  if (entry == session.pages.end()) return std::unexpected(std::string(kPageNotFound));
  const pdfium::Pdfium& pdf = session.pdfium;
  auto page = pdfium::load_page(pdf, session.handle(), static_cast<int>(entry - session.pages.begin()));
  if (!page) return std::unexpected(page.error());
  const auto [w, h] = render_size(pdf->FPDF_GetPageWidthF(page->get()), pdf->FPDF_GetPageHeightF(page->get()), width);
  if (w == 0 || h == 0 || w > kRenderMaxSide || h > kRenderMaxSide)
    return std::unexpected(pdfium::pdfium_error_text(FPDF_ERR_PAGE));

  // PDFium draws straight into the reply's buffer, after its eight header
  // bytes: the picture exists once, not once in PDFium and once in the reply.
  const std::size_t stride = std::size_t{w} * 4;
  std::vector<std::uint8_t> out(kHeaderBytes + stride * h);
  put_u32(out.data(), w);
  put_u32(out.data() + 4, h);
  auto bitmap = pdfium::bitmap_over(pdf, static_cast<int>(w), static_cast<int>(h), FPDFBitmap_BGRA,
                                    out.data() + kHeaderBytes);
  if (!bitmap) return std::unexpected(pdfium::last_error_text(pdf));
  pdf->FPDFBitmap_FillRect(bitmap.get(), 0, 0, static_cast<int>(w), static_cast<int>(h), 0xFFFFFFFFu);
  pdf->FPDF_RenderPageBitmap(bitmap.get(), page->get(), 0, 0, static_cast<int>(w), static_cast<int>(h), 0,
                             kRenderFlags);
  if (FPDF_FORMHANDLE form = session.form_handle()) {
    pdf->FORM_OnAfterLoadPage(page->get(), form);
    pdf->FPDF_FFLDraw(form, bitmap.get(), page->get(), 0, 0, static_cast<int>(w), static_cast<int>(h), 0,
                      kRenderFlags);
    pdf->FORM_OnBeforeClosePage(page->get(), form);
  }
  return out;
}

}  // namespace ostrane::pdf
