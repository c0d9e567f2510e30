/*
 * Walks a document's pages and saves each large enough image object as a PNG. PDFium hands out a
 * bitmap per image, convert_bitmap copies it into tightly packed grey or RGBA pixels, encode_png
 * compresses those in memory, and write_picture puts the result in place through a temporary file.
 * Images that yield no usable bitmap are passed over, but a page that does not load or a picture
 * that cannot be encoded or written ends the job with an error.
 */
#include "velmo/files/save_pictures_job.h"

#include <png.h>

#include <fmt/format.h>

#include "velmo/base/system_error.h"
#include "velmo/base/temp_file.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::files {
namespace fs = std::filesystem;

std::optional<ObjectPicture> convert_bitmap(const std::uint8_t* buffer, int width, int height, int stride, int format) {
  // Checked before the casts below, where a negative size would turn into a huge unsigned one.
  if (!buffer || width <= 0 || height <= 0 || stride <= 0) return std::nullopt;
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // The distance between row starts, which may be more than the pixels need because rows can be
  // padded.
  const auto row_bytes = static_cast<std::size_t>(stride);
  ObjectPicture out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 4, {}};
  switch (format) {
    case FPDFBitmap_Gray:
      if (row_bytes < w) return std::nullopt;
      out.channels = 1;
      out.pixels.reserve(w * h);
      // Copies only the first w bytes of each row, so padding stays out of the packed result: with
      // a width of 5 and a stride of 8, three bytes per row are skipped.
      for (std::size_t y = 0; y < h; ++y) out.pixels.insert(out.pixels.end(), buffer + y * row_bytes, buffer + y * row_bytes + w);
      return out;
    case FPDFBitmap_BGR:
      if (row_bytes < 3 * w) return std::nullopt;
      out.pixels.reserve(4 * w * h);
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
          const std::uint8_t* p = buffer + y * row_bytes + 3 * x;
          // PDFium stores blue first and the PNG wants red first. This format has no alpha, so
          // each pixel is made opaque.
          out.pixels.insert(out.pixels.end(), {p[2], p[1], p[0], 255});
        }
      return out;
    case FPDFBitmap_BGRx:
    case FPDFBitmap_BGRA: {
      // Consecutive 4-byte pixels; the fourth byte is the alpha.
      const std::size_t available = row_bytes * h / 4;
      if (available < w * h) return std::nullopt;
      out.pixels.resize(4 * w * h);
      for (std::size_t i = 0; i < w * h; ++i) {
        const std::uint8_t* p = buffer + 4 * i;
        std::uint8_t* q = out.pixels.data() + 4 * i;
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        q[3] = p[3];
      }
      return out;
    }
    default:
      return std::nullopt;
  }
}

namespace {

// Expects rows packed without gaps, as convert_bitmap makes them; the row stride of 0 passed below
// tells libpng exactly that.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const ObjectPicture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = picture.channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no memory to write to, this call only works out how many bytes the PNG needs.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0, nullptr))
    return std::unexpected(fmt::format("could not encode the picture: {}", image.message));
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.pixels.data(), 0, nullptr))
    return std::unexpected(fmt::format("could not encode the picture: {}", image.message));
  // The second call sets size to the bytes it really wrote, so the buffer is cut to match.
  out.resize(size);
  return out;
}

std::optional<ObjectPicture> object_picture(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object) {
  // FPDFImageObj_GetBitmap gives the caller a bitmap to release, so the handle takes it over at
  // once.
  auto bitmap = pdfium::adopt<pdfium::Bitmap>(pdf, pdf->FPDFImageObj_GetBitmap(object));
  if (!bitmap) return std::nullopt;
  const int width = pdf->FPDFBitmap_GetWidth(bitmap.get());
  const int height = pdf->FPDFBitmap_GetHeight(bitmap.get());
  // The buffer belongs to the bitmap; convert_bitmap copies the pixels out while the handle still
  // holds it.
  return convert_bitmap(static_cast<const std::uint8_t*>(pdf->FPDFBitmap_GetBuffer(bitmap.get())), width, height,
                        pdf->FPDFBitmap_GetStride(bitmap.get()), pdf->FPDFBitmap_GetFormat(bitmap.get()));
}

// Written whole beside the target and renamed over it, so a failed write
// never leaves a broken picture under the final name.
std::expected<void, std::string> write_picture(const fs::path& file, const ObjectPicture& picture) {
  auto png = encode_png(picture);
  if (!png) return std::unexpected(png.error());
  // The suffix is added to the full name, so the temporary file lies in the same folder and the
  // rename stays within one file system.
  const fs::path temp = fs::path(file.string() + ".velmo-tmp");
  if (auto wrote = write_temp_file(temp, {std::span<const std::uint8_t>(*png)}); !wrote) return wrote;
  return replace_with_temp(temp, file);
}

}  // namespace

std::expected<std::uint64_t, std::string> save_pictures_job(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                            const fs::path& dir) {
  std::error_code error;
  // A folder that already exists is not an error, and the files in it are not cleared.
  fs::create_directories(dir, error);
  if (error) return std::unexpected(system_error_text(error.value()));
  std::uint64_t total = 0;
  const int pages = pdf->FPDF_GetPageCount(document);
  for (int index = 0; index < pages; ++index) {
    auto page = pdfium::load_page(pdf, document, index);
    // A page that can't be read fails the job, so a partial set is never
    // reported as all the document's pictures.
    if (!page) return std::unexpected(fmt::format("page {} could not be read: {}", index + 1, page.error()));
    // Counts saved pictures, not objects, and starts again on each page. A thin rule followed by
    // two photos gives "picture 1" and "picture 2", with no gap for the rule.
    int saved_on_page = 0;
    const int objects = pdf->FPDFPage_CountObjects(page->get());
    for (int i = 0; i < objects; ++i) {
      FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page->get(), i);
      // Only the page's own objects are looked at; an image inside a form object is not reached,
      // because the form has another type.
      if (!object || pdf->FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_IMAGE) continue;
      std::optional<ObjectPicture> picture = object_picture(pdf, object);
      // Either side below the limit is enough to skip: 200 × 10 is left out, 16 × 16 is saved.
      if (!picture || picture->width < kSmallestSavedPicture || picture->height < kSmallestSavedPicture) continue;
      ++saved_on_page;
      const fs::path file = dir / fmt::format("page {} picture {}.png", index + 1, saved_on_page);
      // Stops at the first failure; pictures written earlier stay in the folder.
      if (auto written = write_picture(file, *picture); !written) return std::unexpected(written.error());
      ++total;
    }
  }
  return total;
}

}  // namespace velmo::files
