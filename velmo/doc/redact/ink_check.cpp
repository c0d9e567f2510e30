/*
 * Draws one page of two documents into bitmaps of equal size and counts the pixels that differ
 * outside the allowed boxes. The old page sets both the bitmap size and the place of the boxes, so
 * a pixel position means the same spot in both drawings. Failures come back as error text, never
 * as a count, so 0 means that the pages were compared.
 */
#include "velmo/doc/redact/ink_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "velmo/pdf/engine_doc.h"

namespace velmo::doc::redact {

namespace {

// `pixels` points into the buffer of `bitmap`, so it is good only as long as that bitmap lives.
struct Drawn {
  pdfium::Bitmap bitmap;
  const std::uint8_t* pixels = nullptr;
  int stride = 0;
};

std::expected<Drawn, std::string> draw_page(const pdfium::Pdfium& pdf, FPDF_PAGE page, int width, int height) {
  auto bitmap = pdfium::create_bitmap(pdf, width, height, FPDFBitmap_BGRx);
  if (!bitmap) return std::unexpected(bitmap.error());
  // PDFium draws over what the bitmap already holds, and a page paints no background of its own.
  pdf->FPDFBitmap_FillRect(bitmap->get(), 0, 0, width, height, 0xFFFFFFFF);
  pdf->FPDF_RenderPageBitmap(bitmap->get(), page, 0, 0, width, height, 0, 0);
  const auto* pixels = static_cast<const std::uint8_t*>(pdf->FPDFBitmap_GetBuffer(bitmap->get()));
  if (!pixels) return std::unexpected(std::string("PDFium could not render the page"));
  const int stride = pdf->FPDFBitmap_GetStride(bitmap->get());
  return Drawn{std::move(*bitmap), pixels, stride};
}

// A pixel rectangle, ends excluded.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// All four corners are mapped because a turned page swaps them and device y runs downwards.
PixelBox pixel_box(const pdfium::Pdfium& pdf, FPDF_PAGE page, int width, int height, const MarkBox& box) {
  int min_x = width, min_y = height, max_x = 0, max_y = 0;
  for (auto [x, y] : {std::pair{box.x0, box.y0}, {box.x1, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}}) {
    int dx = 0, dy = 0;
    if (!pdf->FPDF_PageToDevice(page, 0, 0, width, height, 0, x, y, &dx, &dy)) continue;
    min_x = std::min(min_x, dx), min_y = std::min(min_y, dy);
    max_x = std::max(max_x, dx), max_y = std::max(max_y, dy);
  }
  // The ends are excluded, hence the extra 1: corners at columns 72 and 140 give 70 to 143, so 142
  // is the last column held.
  return {min_x - kInkGrowPixels, min_y - kInkGrowPixels, max_x + kInkGrowPixels + 1, max_y + kInkGrowPixels + 1};
}

bool pixels_differ(const std::uint8_t* a, const std::uint8_t* b) {
  // Blue, green and red only; the fourth BGRx byte carries no colour. A difference of 40 passes,
  // 41 counts.
  for (int c = 0; c < 3; ++c)
    if (std::abs(int{a[c]} - int{b[c]}) > kInkTolerance) return true;
  return false;
}

}  // namespace

std::expected<pdfium::Document, std::string> saved_copy(pdf::DocumentRecord& doc) {
  auto bytes = pdfium::save_document(doc.pdf, doc.handle(), 0);
  if (!bytes) return std::unexpected(bytes.error());
  // The password goes along because the saved bytes may still ask for it.
  auto copy = pdfium::load_document(doc.pdf, std::move(*bytes), doc.password);
  if (!copy) return std::unexpected(copy.error().text);
  return std::move(*copy);
}

std::expected<std::uint64_t, std::string> changed_ink(const pdfium::Pdfium& pdf, FPDF_DOCUMENT before,
                                                      FPDF_DOCUMENT after, const InkPage& page) {
  const int index = static_cast<int>(page.index);
  auto old_page = pdfium::load_page(pdf, before, index);
  if (!old_page) return std::unexpected(old_page.error());
  auto new_page = pdfium::load_page(pdf, after, index);
  if (!new_page) return std::unexpected(new_page.error());
  const double scale = kInkCheckDpi / 72.0;
  // At least one pixel, so a page of no size still gets a bitmap.
  const int width = std::max(1, static_cast<int>(std::lround(pdf->FPDF_GetPageWidthF(old_page->get()) * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(pdf->FPDF_GetPageHeightF(old_page->get()) * scale)));
  auto old_ink = draw_page(pdf, old_page->get(), width, height);
  if (!old_ink) return std::unexpected(old_ink.error());
  auto new_ink = draw_page(pdf, new_page->get(), width, height);
  if (!new_ink) return std::unexpected(new_ink.error());
  std::vector<PixelBox> allowed;
  for (const MarkBox& box : page.allowed) allowed.push_back(pixel_box(pdf, old_page->get(), width, height, box));
  std::uint64_t changed = 0;
  for (int y = 0; y < height; ++y) {
    // Rows are reached by each bitmap's own stride, which may be wider than four bytes per pixel.
    const std::uint8_t* a = old_ink->pixels + static_cast<std::ptrdiff_t>(y) * old_ink->stride;
    const std::uint8_t* b = new_ink->pixels + static_cast<std::ptrdiff_t>(y) * new_ink->stride;
    for (int x = 0; x < width; ++x) {
      if (!pixels_differ(a + x * 4, b + x * 4)) continue;
      // With no allowed boxes, every differing pixel counts.
      if (std::none_of(allowed.begin(), allowed.end(), [&](const PixelBox& box) { return box.holds(x, y); })) ++changed;
    }
  }
  return changed;
}

}  // namespace velmo::doc::redact
