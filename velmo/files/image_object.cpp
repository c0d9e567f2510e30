/*
 * Builds a bitmap from the picture's RGBA pixels, sets it on a new image object, scales the object
 * and only then hands it to the page. Until that last step local handles hold the object and the
 * bitmap, so an early return releases both and leaves the page as it was.
 */
#include "velmo/files/image_object.h"

#include <cstring>

#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::files {

std::expected<FPDF_PAGEOBJECT, std::string> new_image_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                              FPDF_PAGE page, const doc::Picture& picture,
                                                              float width, float height) {
  auto object = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_NewImageObj(document));
  if (!object) return std::unexpected(pdfium::last_error_text(pdf));
  auto bitmap = pdfium::create_bitmap(pdf, static_cast<int>(picture.width), static_cast<int>(picture.height),
                                      FPDFBitmap_BGRA);
  if (!bitmap) return std::unexpected(bitmap.error());
  auto* pixels = static_cast<std::uint8_t*>(pdf->FPDFBitmap_GetBuffer(bitmap->get()));
  if (!pixels) return std::unexpected(pdfium::last_error_text(pdf));
  const auto stride = static_cast<std::size_t>(pdf->FPDFBitmap_GetStride(bitmap->get()));
  // Rows are copied one by one because PDFium's stride may be longer than width × 4 bytes, while
  // the picture's rows are packed.
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* from = picture.rgba.data() + std::size_t{y} * picture.width * 4;
    std::uint8_t* to = pixels + y * stride;
    for (std::uint32_t x = 0; x < picture.width; ++x, from += 4, to += 4) {
      // RGBA becomes BGRA: red and blue change places, so 200, 30, 40, 255 is written as 40, 30,
      // 200, 255.
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
  }
  if (!pdf->FPDFImageObj_SetBitmap(nullptr, 0, object.get(), bitmap->get()))
    return std::unexpected(pdfium::last_error_text(pdf));
  // The unit square of the image becomes width × height points at the origin.
  pdf->FPDFPageObj_Transform(object.get(), width, 0, 0, height, 0, 0);
  // Taken before the move, which leaves the handle empty.
  FPDF_PAGEOBJECT placed = object.get();
  pdfium::insert_object(pdf, page, std::move(object));
  return placed;
}

}  // namespace velmo::files
