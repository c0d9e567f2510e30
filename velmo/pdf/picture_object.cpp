/*
 * Builds a PDFium image object from RGBA pixels: a BGRA bitmap is created, filled pixel by pixel
 * with red and blue exchanged, attached to the object and given its matrix. place_rgba_image goes
 * through rgba_image_object with a matrix that stretches the unit square to width by height, then
 * hands the object to the page. A failing step returns before that insertion, which is what keeps
 * the page unchanged.
 */
#include "velmo/pdf/picture_object.h"

#include "velmo/pdf/pdfium/pdfium_errors.h"

namespace velmo::pdf {

std::expected<pdfium::PageObject, std::string> rgba_image_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                                 const RgbaPixels& pixels, const FS_MATRIX& matrix) {
  auto object = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_NewImageObj(document));
  if (!object) return std::unexpected(pdfium::last_error_text(pdf));
  auto bitmap =
      pdfium::create_bitmap(pdf, static_cast<int>(pixels.width), static_cast<int>(pixels.height), FPDFBitmap_BGRA);
  if (!bitmap) return std::unexpected(bitmap.error());
  auto* buffer = static_cast<std::uint8_t*>(pdf->FPDFBitmap_GetBuffer(bitmap->get()));
  if (!buffer) return std::unexpected(pdfium::last_error_text(pdf));
  // PDFium's bitmaps are BGRA, with rows of their own stride.
  const auto stride = static_cast<std::size_t>(pdf->FPDFBitmap_GetStride(bitmap->get()));
  // Source rows are packed, so `rgba` must hold width * height * 4 bytes. With width 3, source row
  // 2 starts at byte 2 * 3 * 4 = 24, while the target row starts at 2 * stride.
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    const std::uint8_t* from = pixels.rgba.data() + std::size_t{y} * pixels.width * 4;
    std::uint8_t* to = buffer + y * stride;
    for (std::uint32_t x = 0; x < pixels.width; ++x, from += 4, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
  }
  if (!pdf->FPDFImageObj_SetBitmap(nullptr, 0, object.get(), bitmap->get()))
    return std::unexpected(pdfium::last_error_text(pdf));
  if (!pdf->FPDFPageObj_SetMatrix(object.get(), &matrix)) return std::unexpected(pdfium::last_error_text(pdf));
  return object;
}

std::expected<FPDF_PAGEOBJECT, std::string> place_rgba_image(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                             FPDF_PAGE page, const RgbaPixels& pixels, float width,
                                                             float height) {
  auto object = rgba_image_object(pdf, document, pixels, {width, 0, 0, height, 0, 0});
  if (!object) return std::unexpected(object.error());
  // Taken before the move, since the owning handle is given away on the next line.
  FPDF_PAGEOBJECT placed = object->get();
  pdfium::insert_object(pdf, page, std::move(*object));
  return placed;
}

}  // namespace velmo::pdf
