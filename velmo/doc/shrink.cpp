/*
 * Turns decoded pictures into PDFium image objects and reads annotation strings. Both picture
 * routines reorder the pixels to BGRA, wrap them in a bitmap and give that to a new image object.
 * They differ in placement: one fills a rectangle from the page's origin and inserts the object,
 * the other maps a display rectangle back into page space and hands the object to its caller.
 */
#include "velmo/doc/shrink.h"

#include <sodium.h>

#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/utf16.h"

namespace velmo::doc {
namespace {

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  // Four characters make three bytes, with three spare for a partial group.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character without failing, so the
  // end is compared with the text's own to refuse trailing rubbish.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::unexpected(std::string("That picture couldn't be read."));
  out.resize(length);
  return out;
}

}  // namespace

std::expected<void, std::string> new_image_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_PAGE page,
                                                  const Picture& picture, float width, float height) {
  auto object = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_NewImageObj(document));
  if (!object) return std::unexpected(pdfium::last_error_text(pdf));
  // A copy, as the caller's picture is const. The bitmap uses this buffer directly, so the buffer
  // is declared first and outlives it.
  std::vector<std::uint8_t> bgra = picture.rgba;
  for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  auto bitmap = pdfium::adopt<pdfium::Bitmap>(
      pdf, pdf->FPDFBitmap_CreateEx(static_cast<int>(picture.width), static_cast<int>(picture.height), FPDFBitmap_BGRA,
                                    bgra.data(), static_cast<int>(picture.width) * 4));
  if (!bitmap) return std::unexpected(pdfium::last_error_text(pdf));
  if (!pdf->FPDFImageObj_SetBitmap(nullptr, 0, object.get(), bitmap.get()))
    return std::unexpected(pdfium::last_error_text(pdf));
  // An image object fills the unit square, so these scales stretch it to width by height.
  const FS_MATRIX matrix{width, 0, 0, height, 0, 0};
  if (!pdf->FPDFPageObj_SetMatrix(object.get(), &matrix)) return std::unexpected(pdfium::last_error_text(pdf));
  pdfium::insert_object(pdf, page, std::move(object));
  return {};
}

std::expected<pdfium::PageObject, std::string> decode_picture(pdf::EngineDoc& doc, const std::string& text,
                                                              const pdf::PageViewTransform& view,
                                                              const std::array<float, 4>& rect) {
  // Base64 has no comma, so the last one ends a data URL's header.
  const auto comma = text.rfind(',');
  auto bytes = decode_base64(comma == std::string::npos ? std::string_view(text) : std::string_view(text).substr(comma + 1));
  if (!bytes) return std::unexpected(bytes.error());
  auto picture = decode_picture_bytes(*bytes);
  if (!picture) return std::unexpected("could not read the picture: " + picture.error());
  const auto& pdf = doc.pdf;
  auto object = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_NewImageObj(doc.handle()));
  std::vector<std::uint8_t> bgra = std::move(picture->rgba);
  for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  auto bitmap = pdfium::adopt<pdfium::Bitmap>(
      pdf, pdf->FPDFBitmap_CreateEx(static_cast<int>(picture->width), static_cast<int>(picture->height),
                                    FPDFBitmap_BGRA, bgra.data(), static_cast<int>(picture->width) * 4));
  if (!object || !bitmap) return std::unexpected(std::string("PDFium could not create the picture"));
  pdf->FPDFImageObj_SetBitmap(nullptr, 0, object.get(), bitmap.get());
  bitmap.reset();
  // The inverse of the view transform: display vector -> page vector.
  const double ua = view.x_axis[0], ub = view.x_axis[1], va = view.y_axis[0], vb = view.y_axis[1];
  const double det = ua * vb - va * ub;
  // Parallel view axes have no inverse.
  if (det == 0) return std::unexpected(std::string("PDFium could not create the picture"));
  auto vector_back = [&](double dx, double dy) {
    return std::array<double, 2>{(vb * dx - va * dy) / det, (-ub * dx + ua * dy) / det};
  };
  const auto [x, y, w, h] = rect;
  // The picture's right and up edges and its lower left corner, taken back to page space. Display
  // y grows downwards, hence -h for up and y + h for the bottom. On an unturned page 842 high at
  // scale 1, the rectangle [100, 50, 200, 80] gives across (200, 0), up (0, 80) and corner (100,
  // 712).
  const auto across = vector_back(w, 0);
  const auto up = vector_back(0, -h);
  const auto corner = vector_back(x - view.origin[0], y + h - view.origin[1]);
  const FS_MATRIX matrix{static_cast<float>(across[0]), static_cast<float>(across[1]), static_cast<float>(up[0]),
                         static_cast<float>(up[1]),     static_cast<float>(corner[0]), static_cast<float>(corner[1])};
  pdf->FPDFPageObj_SetMatrix(object.get(), &matrix);
  return object;
}

// Asks for the size first, then reads. Sizes are in bytes and include a two-byte terminator, so
// anything below 3 is empty, and 10 bytes hold four units and the terminator.
std::string annot_string(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const char* key) {
  const unsigned long size = pdf->FPDFAnnot_GetStringValue(annot, key, nullptr, 0);
  if (size < 3) return {};
  std::vector<std::uint16_t> units(size / 2);
  pdf->FPDFAnnot_GetStringValue(annot, key, reinterpret_cast<FPDF_WCHAR*>(units.data()), units.size() * 2);
  return pdf::utf16_to_string(pdf::until_nul(units));
}

}  // namespace velmo::doc
