#include "velmo/doc/shrink.h"

#include <cstring>

#include <sodium.h>
#include <stb/stb_image.h>
#include <tiffio.h>

#include "velmo/pdf/picture_codec.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/utf16.h"

namespace velmo::doc {
namespace {

// Far more than any sheet picture; keeps a hostile header from asking for
// gigabytes.
constexpr std::uint64_t kDecodeLimit = 1'073'741'824;

bool is_png(std::string_view bytes) { return bytes.size() >= 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n"; }
bool is_tiff(std::string_view bytes) {
  return bytes.size() >= 4 && (bytes.substr(0, 4) == std::string_view("II*\0", 4) ||
                               bytes.substr(0, 4) == std::string_view("MM\0*", 4));
}

// libtiff reads through these from a buffer in memory.
struct TiffSource {
  std::string_view bytes;
  toff_t offset = 0;
};
tsize_t tiff_read(thandle_t handle, tdata_t out, tsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  if (source->offset >= source->bytes.size()) return 0;
  const auto n = std::min<toff_t>(static_cast<toff_t>(size), source->bytes.size() - source->offset);
  std::memcpy(out, source->bytes.data() + source->offset, n);
  source->offset += n;
  return static_cast<tsize_t>(n);
}
tsize_t tiff_write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  toff_t base = whence == SEEK_CUR ? source->offset : whence == SEEK_END ? source->bytes.size() : 0;
  source->offset = base + offset;
  return source->offset;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }
int tiff_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_unmap(thandle_t, tdata_t, toff_t) {}

std::expected<Picture, std::string> decode_tiff(std::string_view bytes) {
  TiffSource source{bytes};
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFClientOpen("picture", "rm", &source, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                              tiff_map, tiff_unmap);
  if (!tiff) return std::unexpected(std::string("not a readable TIFF picture"));
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0 || std::uint64_t{width} * height * 4 > kDecodeLimit) {
    TIFFClose(tiff);
    return std::unexpected(std::string("the TIFF picture has no usable size"));
  }
  std::vector<std::uint32_t> raster(std::size_t{width} * height);
  const int read = TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(tiff);
  if (!read) return std::unexpected(std::string("the TIFF picture's pixels could not be read"));
  Picture picture{width, height, std::vector<std::uint8_t>(raster.size() * 4)};
  for (std::size_t i = 0; i < raster.size(); ++i) {
    picture.rgba[i * 4 + 0] = static_cast<std::uint8_t>(TIFFGetR(raster[i]));
    picture.rgba[i * 4 + 1] = static_cast<std::uint8_t>(TIFFGetG(raster[i]));
    picture.rgba[i * 4 + 2] = static_cast<std::uint8_t>(TIFFGetB(raster[i]));
    picture.rgba[i * 4 + 3] = static_cast<std::uint8_t>(TIFFGetA(raster[i]));
  }
  return picture;
}

std::expected<Picture, std::string> decode_with_stb(std::string_view bytes) {
  int width = 0, height = 0, channels = 0;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), 0x7fffffff));
  if (!stbi_info_from_memory(data, length, &width, &height, &channels))
    return std::unexpected(std::string(stbi_failure_reason() ? stbi_failure_reason() : "unknown picture format"));
  if (std::uint64_t(width) * std::uint64_t(height) * 4 > kDecodeLimit)
    return std::unexpected(std::string("the picture is too large"));
  stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
  if (!pixels) return std::unexpected(std::string(stbi_failure_reason() ? stbi_failure_reason() : "unreadable picture"));
  Picture picture{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                  std::vector<std::uint8_t>(pixels, pixels + std::size_t(width) * height * 4)};
  stbi_image_free(pixels);
  return picture;
}

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::unexpected(std::string("That picture couldn't be read."));
  out.resize(length);
  return out;
}

}  // namespace

std::expected<Picture, std::string> decode_picture_bytes(std::string_view bytes) {
  if (bytes.empty()) return std::unexpected(std::string("the picture is empty"));
  if (is_png(bytes)) {
    auto png = pdf::decode_png_rgba(bytes, kDecodeLimit);
    if (!png) return std::unexpected(png.error());
    return Picture{png->width, png->height, std::move(png->pixels)};
  }
  if (is_tiff(bytes)) return decode_tiff(bytes);
  return decode_with_stb(bytes);
}

std::expected<void, std::string> new_image_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_PAGE page,
                                                  const Picture& picture, float width, float height) {
  auto object = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_NewImageObj(document));
  if (!object) return std::unexpected(pdfium::last_error_text(pdf));
  std::vector<std::uint8_t> bgra = picture.rgba;
  for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  auto bitmap = pdfium::adopt<pdfium::Bitmap>(
      pdf, pdf->FPDFBitmap_CreateEx(static_cast<int>(picture.width), static_cast<int>(picture.height), FPDFBitmap_BGRA,
                                    bgra.data(), static_cast<int>(picture.width) * 4));
  if (!bitmap) return std::unexpected(pdfium::last_error_text(pdf));
  if (!pdf->FPDFImageObj_SetBitmap(nullptr, 0, object.get(), bitmap.get()))
    return std::unexpected(pdfium::last_error_text(pdf));
  const FS_MATRIX matrix{width, 0, 0, height, 0, 0};
  if (!pdf->FPDFPageObj_SetMatrix(object.get(), &matrix)) return std::unexpected(pdfium::last_error_text(pdf));
  pdfium::insert_object(pdf, page, std::move(object));
  return {};
}

std::expected<pdfium::PageObject, std::string> decode_picture(pdf::EngineDoc& doc, const std::string& text,
                                                              const pdf::PageViewTransform& view,
                                                              const std::array<float, 4>& rect) {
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
  if (det == 0) return std::unexpected(std::string("PDFium could not create the picture"));
  auto vector_back = [&](double dx, double dy) {
    return std::array<double, 2>{(vb * dx - va * dy) / det, (-ub * dx + ua * dy) / det};
  };
  const auto [x, y, w, h] = rect;
  const auto across = vector_back(w, 0);
  const auto up = vector_back(0, -h);
  const auto corner = vector_back(x - view.origin[0], y + h - view.origin[1]);
  const FS_MATRIX matrix{static_cast<float>(across[0]), static_cast<float>(across[1]), static_cast<float>(up[0]),
                         static_cast<float>(up[1]),     static_cast<float>(corner[0]), static_cast<float>(corner[1])};
  pdf->FPDFPageObj_SetMatrix(object.get(), &matrix);
  return object;
}

std::string annot_string(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const char* key) {
  const unsigned long size = pdf->FPDFAnnot_GetStringValue(annot, key, nullptr, 0);
  if (size < 3) return {};
  std::vector<std::uint16_t> units(size / 2);
  pdf->FPDFAnnot_GetStringValue(annot, key, reinterpret_cast<FPDF_WCHAR*>(units.data()), units.size() * 2);
  return pdf::utf16_to_string(pdf::until_nul(units));
}

}  // namespace velmo::doc
