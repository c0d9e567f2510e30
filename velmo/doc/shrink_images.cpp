/*
 * Walks a PDFium document page by page and swaps pictures that carry more pixels than the asked
 * dpi needs for smaller JPEGs held by the same image objects. shrink_document_images serves an
 * open document and calls shrink_images, which calls shrink_picture for each image object it
 * meets. That function tests the picture's facts first and only then decodes, resamples, encodes
 * and loads. A picture that fails a test is kept without an error, while a page that will not load
 * or an encoder failure ends the whole run.
 */
#include "velmo/doc/shrink_images.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <stb/stb_image_resize.h>

#include "velmo/doc/jpeg_encode.h"
#include "velmo/doc/redact/picture_redact.h"
#include "velmo/pdf/history.h"

namespace velmo::doc {
namespace {

constexpr int kObjectImage = 3;  // FPDF_PAGEOBJ_IMAGE
constexpr unsigned kMinSide = 64;
// Margin before resampling pays: asked for 150 dpi the limit is 195, so a picture shown at 190 dpi
// is kept and one at 300 is resampled.
constexpr float kFinerThanAsked = 1.3f;
constexpr std::uint32_t kMinTargetSide = 8;

// PDFium colour-space codes whose pixels a JPEG cannot carry faithfully.
bool keeps_colour_space(int space, unsigned bits_per_pixel) {
  switch (space) {
    case 3:   // DeviceCMYK
    case 6:   // Lab
    case 8:   // Separation
    case 9:   // DeviceN
    case 11:  // Pattern
      return true;
    // Here the bit depth stands in for the channel count: three 8-bit channels give 24 and pass,
    // four give 32 and are kept.
    case 7:  // ICCBased: four channels are CMYK
      return bits_per_pixel >= 32;
    default:
      return false;
  }
}

// Picture pixels, grey or RGB, rows packed.
struct Pixels {
  int width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> bytes;
};

std::optional<Pixels> picture_pixels(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT image) {
  auto bitmap = pdfium::adopt<pdfium::Bitmap>(pdf, pdf->FPDFImageObj_GetBitmap(image));
  if (!bitmap) return std::nullopt;
  const int width = pdf->FPDFBitmap_GetWidth(bitmap.get());
  const int height = pdf->FPDFBitmap_GetHeight(bitmap.get());
  const int stride = pdf->FPDFBitmap_GetStride(bitmap.get());
  const int format = pdf->FPDFBitmap_GetFormat(bitmap.get());
  const auto* buffer = static_cast<const std::uint8_t*>(pdf->FPDFBitmap_GetBuffer(bitmap.get()));
  if (!buffer || width < 1 || height < 1) return std::nullopt;
  Pixels out{width, height, 0, {}};
  if (format == FPDFBitmap_Gray) {
    out.channels = 1;
    out.bytes = gray_from_bitmap(width, height, buffer, stride);
    return out;
  }
  // Other layouts give no pixels, which shrink_picture treats as a reason to keep the picture.
  if (format != FPDFBitmap_BGR && format != FPDFBitmap_BGRx && format != FPDFBitmap_BGRA) return std::nullopt;
  // PDFium stores blue first. The loop below writes red first and steps over the fourth byte of
  // 32-bit pixels, so alpha is dropped here and must be ruled out by the caller.
  const int step = format == FPDFBitmap_BGR ? 3 : 4;
  out.channels = 3;
  out.bytes.resize(static_cast<std::size_t>(width) * height * 3);
  std::uint8_t* to = out.bytes.data();
  for (int y = 0; y < height; ++y) {
    // Each row starts from the stride, since rows may be padded: five BGR pixels fill 15 bytes of
    // a 16-byte row.
    const std::uint8_t* from = buffer + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, from += step) {
      *to++ = from[2];
      *to++ = from[1];
      *to++ = from[0];
    }
  }
  return out;
}

// Rounds halves away from zero into an unsigned side of at least 8.
std::uint32_t target_side(float value) {
  const double rounded = std::round(static_cast<double>(value));
  std::uint32_t side = 0;
  // Casting a double beyond the 32-bit range is undefined, so large values saturate. NaN fails
  // both comparisons, leaves 0 and comes out as 8, as does 3.4; 612.5 gives 613.
  if (rounded > 4294967040.0) side = 4294967295u;
  else if (rounded > 0) side = static_cast<std::uint32_t>(rounded);
  return std::max(side, kMinTargetSide);
}

// Lets PDFium read the JPEG through a callback. It borrows the string, which must outlive the load
// call.
struct JpegSource {
  const std::string* bytes = nullptr;
  static int get_block(void* param, unsigned long position, unsigned char* buffer, unsigned long size) {
    const auto* self = static_cast<const JpegSource*>(param);
    // Subtracting from the size avoids the wrap that position + size could cause: with 100 bytes,
    // position 90 and size 20, the test is 20 > 10 and the read is refused.
    if (position > self->bytes->size() || size > self->bytes->size() - position) return 0;
    std::memcpy(buffer, self->bytes->data() + position, size);
    return 1;
  }
};

enum class Outcome { kept, replaced };

// One picture: kept when any test fails, else resampled and replaced. An
// encoder failure is an error.
std::expected<Outcome, std::string> shrink_picture(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_PAGE page,
                                                   FPDF_PAGEOBJECT image, float dpi, int quality) {
  FPDF_IMAGEOBJ_METADATA meta{0, 0, 0, 0, 0, 0, -1};
  if (!pdf->FPDFImageObj_GetImageMetadata(image, page, &meta)) return Outcome::kept;
  if (meta.width < kMinSide || meta.height < kMinSide) return Outcome::kept;
  if (meta.bits_per_pixel < 2) return Outcome::kept;
  if (keeps_colour_space(meta.colorspace, meta.bits_per_pixel)) return Outcome::kept;

  FS_MATRIX m{1, 0, 0, 1, 0, 0};
  pdf->FPDFPageObj_GetMatrix(image, &m);
  // The matrix maps a unit square onto the page, so the length of each axis vector is the shown
  // size in points. With a = 144 and b = 0 the picture is 2 inches wide, and 1200 pixels across
  // make 600 dpi.
  const float width_in = std::sqrt(m.a * m.a + m.b * m.b) / 72.0f;
  const float height_in = std::sqrt(m.c * m.c + m.d * m.d) / 72.0f;
  // The negated comparisons here and below also keep the picture when a value is NaN; a plain
  // "less than" would let it through.
  if (!(width_in > 0.01f) || !(height_in > 0.01f)) return Outcome::kept;
  const float rx = static_cast<float>(meta.width) / width_in;
  const float ry = static_cast<float>(meta.height) / height_in;
  // The coarser axis decides, so both axes must be finer than the limit before anything is
  // resampled.
  const float effective = std::isnan(ry) ? rx : std::min(rx, ry);
  if (!(effective > kFinerThanAsked * dpi)) return Outcome::kept;
  // Turned or sheared pictures would need resampling along their own axes.
  if (!(std::fabs(m.b) < 0.001f) || !(std::fabs(m.c) < 0.001f)) return Outcome::kept;
  // A JPEG has no alpha channel, so transparency would be lost.
  if (redact::image_has_alpha(pdf, document, page, image)) return Outcome::kept;

  auto pixels = picture_pixels(pdf, image);
  if (!pixels) return Outcome::kept;
  // Each axis gets its own target: 2 inches at 150 dpi give 300 pixels.
  const std::uint32_t tw = target_side(width_in * dpi);
  const std::uint32_t th = target_side(height_in * dpi);
  std::vector<std::uint8_t> resized(static_cast<std::size_t>(tw) * th * pixels->channels);
  // A stride of 0 means packed rows, which is how both buffers are laid out. The linear colour
  // space filters the byte values as they are, without a gamma conversion.
  stbir_resize_uint8_generic(pixels->bytes.data(), pixels->width, pixels->height, 0, resized.data(),
                             static_cast<int>(tw), static_cast<int>(th), 0, pixels->channels, STBIR_ALPHA_CHANNEL_NONE,
                             0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
  auto jpeg = encode_jpeg(resized, static_cast<int>(tw), static_cast<int>(th), pixels->channels, quality);
  if (!jpeg) return std::unexpected(jpeg.error());

  // The inline load copies the data before it returns, so the JPEG and its reader can be locals.
  JpegSource source{&*jpeg};
  FPDF_FILEACCESS access{static_cast<unsigned long>(jpeg->size()), &JpegSource::get_block, &source};
  FPDF_PAGE pages[1] = {page};
  // A refusal leaves the old picture in place: not an error.
  if (!pdf->FPDFImageObj_LoadJpegFileInline(pages, 1, image, &access)) return Outcome::kept;
  return Outcome::replaced;
}

}  // namespace

std::vector<std::uint8_t> gray_from_bitmap(int width, int height, const std::uint8_t* buffer, int stride) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(out.data() + static_cast<std::size_t>(y) * width, buffer + static_cast<std::ptrdiff_t>(y) * stride,
                static_cast<std::size_t>(width));
  return out;
}

std::expected<unsigned, std::string> shrink_images(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, float dpi,
                                                   std::uint8_t quality) {
  // Quality is held to 20 to 95: 5 becomes 20 and 100 becomes 95.
  const int q = std::clamp<int>(quality, 20, 95);
  const int pages = pdf->FPDF_GetPageCount(document);
  unsigned total = 0;
  for (int i = 0; i < pages; ++i) {
    auto page = pdfium::load_page(pdf, document, i);
    if (!page) return std::unexpected(page.error());
    unsigned replaced = 0;
    const int count = pdf->FPDFPage_CountObjects(page->get());
    for (int j = 0; j < count; ++j) {
      FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page->get(), j);
      // Only objects directly on the page are counted; a form object is passed over as a whole.
      if (!object || pdf->FPDFPageObj_GetType(object) != kObjectImage) continue;
      auto done = shrink_picture(pdf, document, page->get(), object, dpi, q);
      if (!done) return std::unexpected(done.error());
      if (*done == Outcome::replaced) ++replaced;
    }
    // Object changes reach the page's content stream only through this call, so it must come
    // before the page handle closes. Pages without a replacement keep their content as it was.
    if (replaced > 0) pdf->FPDFPage_GenerateContent(page->get());
    total += replaced;
  }
  return total;
}

std::expected<unsigned, std::string> shrink_document_images(pdf::EngineDoc& doc, float dpi, std::uint8_t quality) {
  doc.rendered_page.clear();
  auto count = shrink_images(doc.pdf, doc.handle(), dpi, quality);
  // With nothing replaced, neither the save flag nor the pages are touched.
  if (!count || *count == 0) return count;
  doc.save.content_rewritten = true;
  std::vector<std::uint32_t> uids;
  // The count does not say which pages changed, so all of them are refreshed.
  for (const pdf::PageEntry& page : doc.pages) uids.push_back(page.uid);
  pdf::refresh_page_sizes(doc, uids);
  return count;
}

}  // namespace velmo::doc
