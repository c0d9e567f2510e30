/*
 * Blends decoded markup layers into an RGBA picture and encodes the finished pixels as PNG, JPEG
 * or TIFF. compose_overlays takes a layer from Base64 through decode_png_rgba and, when its size
 * differs, resize_rgba; blend then writes it into the caller's buffer. encode_picture is a
 * separate step that checks the buffer against the stated size, and the encoders index the pixels
 * relying on that check. libpng and libtiff write through callbacks that receive a pointer to a
 * buffer in the encoder's own frame, so that buffer has to outlive the library handle. Failures
 * come back as text in std::expected.
 */
#include "velmo/pdf/picture_codec.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <png.h>
#include <sodium.h>
#include <stb/stb_image_resize.h>
#include <tiffio.h>
#include <zlib.h>

#include "velmo/pdf/jpeg_write.h"
#include "velmo/base/json/messages.h"
#include "velmo/base/json/object_reader.h"

namespace velmo::pdf {
namespace {

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(const std::string& text) {
  // Room for the largest possible result, with slack for a last incomplete group: 10 characters
  // give 10 / 4 * 3 + 3 = 9 bytes. The real length is set below.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Because `end` is passed, libsodium stops at the first character outside the alphabet without
  // calling that an error. Comparing `end` with the end of the text is what rejects trailing
  // characters.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::unexpected(std::string("the markup picture is damaged"));
  out.resize(length);
  return out;
}

std::vector<std::uint8_t> resize_rgba(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out(std::size_t{width} * height * 4);
  // The zero strides mean tightly packed rows. Naming channel 3 as alpha, with no premultiplied
  // flag, makes stb weight colours by alpha, so the hidden colour of clear pixels does not bleed
  // into visible edges. The linear colour space means the stored values are averaged as they are.
  stbir_resize_uint8_generic(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 0,
                             out.data(), static_cast<int>(width), static_cast<int>(height), 0, 4, 3, 0,
                             STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
  return out;
}

// Composites the layer in place, treating the picture as opaque: its own alpha takes no part in
// the sum. Pixels beyond the shorter of the two buffers stay as they were.
void blend(std::vector<std::uint8_t>& picture, const std::vector<std::uint8_t>& layer, bool multiply) {
  std::size_t count = std::min(picture.size(), layer.size()) / 4;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* o = &layer[i * 4];
    std::uint32_t a = o[3];
    if (a == 0) continue;
    std::uint8_t* p = &picture[i * 4];
    for (int c = 0; c < 3; ++c) {
      std::uint32_t under = p[c], over = o[c];
      // Multiplying can only darken or keep a channel: over 200 on under 100 gives 20000 / 255 =
      // 78. The layer's alpha then mixes that value with the original one.
      std::uint32_t top = multiply ? over * under / 255 : over;
      // Adding 127 before dividing rounds to the nearest value. The largest sum, 255 * 255 + 127,
      // still divides to 255, so the cast to a byte loses nothing.
      p[c] = static_cast<std::uint8_t>((top * a + under * (255 - a) + 127) / 255);
    }
    p[3] = 255;
  }
}

// Drops alpha without compositing, so a clear pixel keeps whatever colour it stores. `pixels` must
// hold at least count * 4 bytes.
std::vector<std::uint8_t> rgba_to_rgb(const std::vector<std::uint8_t>& pixels, std::size_t count) {
  std::vector<std::uint8_t> rgb(count * 3);
  for (std::size_t i = 0; i < count; ++i) std::memcpy(&rgb[i * 3], &pixels[i * 4], 3);
  return rgb;
}

// The leanest PNG layout that keeps every pixel: grey when every pixel is
// opaque grey (line work on paper mostly is), RGB when every pixel is opaque,
// RGB with alpha otherwise.
enum class PngLayout { Grey, Rgb, Rgba };

PngLayout png_layout(const std::vector<std::uint8_t>& pixels, std::size_t count) {
  bool grey = true;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = &pixels[i * 4];
    // One pixel that isn't opaque settles the layout, so the scan can stop here. A coloured pixel
    // can't end it, since a later alpha below 255 would still call for RGBA.
    if (p[3] != 255) return PngLayout::Rgba;
    grey = grey && p[0] == p[1] && p[1] == p[2];
  }
  return grey ? PngLayout::Grey : PngLayout::Rgb;
}

// Grey rows take the best of the sub, up and Paeth filters. Colour rows take
// the best of all five, and zlib its ordinary strategy rather than the one
// libpng picks for filtered rows: on sheets (paper white, thin lines, each
// row much like the one above) that is worth the time over a faster level,
// and an alpha of 255 filters to runs of zeros that cost next to nothing, so
// RGBA comes within a few per cent of RGB.
struct PngCompression {
  int level = 6;
  int filters = PNG_ALL_FILTERS;
  std::optional<int> strategy;  // none: libpng's choice
};

PngCompression png_compression(PngLayout layout) {
  if (layout == PngLayout::Grey) return {6, PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_PAETH, std::nullopt};
  return {6, PNG_ALL_FILTERS, Z_DEFAULT_STRATEGY};
}

// Serves as both the write target and the error target of one libpng handle, so png_append and
// png_failed reach the same object through different pointers.
struct PngOutput {
  std::vector<std::uint8_t> bytes;
  std::string error;
};

void png_append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  out->bytes.insert(out->bytes.end(), data, data + size);
}
// An explicit no-op, because given a null flush function libpng falls back to one that treats the
// io pointer as a FILE*.
void png_no_flush(png_structp) {}
// libpng requires its error handler not to return. The message is stored in the caller's PngOutput
// first, then the jump lands at the setjmp in write_png_image.
void png_failed(png_structp png, png_const_charp message) {
  static_cast<PngOutput*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}
void png_warned(png_structp, png_const_charp) {}

// libpng reports a failure by jumping back here, so this frame holds nothing
// that needs destroying; `grey_row` has room for one row of grey pixels.
bool write_png_image(png_structp png, png_infop info, const std::uint8_t* pixels, std::uint32_t width,
                     std::uint32_t height, PngLayout layout, std::uint8_t* grey_row) {
  // Returns 0 on the direct call and non-zero when png_failed jumps back, so a libpng error in any
  // call below ends up as `false`.
  if (setjmp(png_jmpbuf(png))) return false;
  const int colour_type = layout == PngLayout::Grey  ? PNG_COLOR_TYPE_GRAY
                          : layout == PngLayout::Rgb ? PNG_COLOR_TYPE_RGB
                                                     : PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const PngCompression compression = png_compression(layout);
  png_set_compression_level(png, compression.level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, compression.filters);
  if (compression.strategy) png_set_compression_strategy(png, *compression.strategy);
  // Writing the header fixes the input channel count from the colour type, so the filler that
  // makes RGB rows four bytes per pixel has to be set after it. The compression settings above
  // must be in place before the first row.
  png_write_info(png, info);
  // RGB rows are written from the RGBA pixels, libpng dropping each alpha byte.
  if (layout == PngLayout::Rgb) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + std::size_t{y} * width * 4;
    if (layout != PngLayout::Grey) {
      png_write_row(png, row);
      continue;
    }
    // Red stands for all three channels: png_layout picks Grey only when they are equal in every
    // pixel.
    for (std::uint32_t x = 0; x < width; ++x) grey_row[x] = row[std::size_t{x} * 4];
    png_write_row(png, grey_row);
  }
  png_write_end(png, info);
  return true;
}

// One compression pass into a growing buffer.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const std::vector<std::uint8_t>& pixels,
                                                                 std::uint32_t width, std::uint32_t height,
                                                                 PngPixels kept) {
  if (width == 0 || height == 0 || width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX)
    return std::unexpected(fmt::format("PNG encoder: a picture of {} x {} pixels cannot be written", width, height));
  const PngLayout layout =
      kept == PngPixels::rgba ? PngLayout::Rgba : png_layout(pixels, std::size_t{width} * height);
  // Allocated here rather than in write_png_image, whose frame a libpng error jumps back into. It
  // stays empty for the other layouts, which don't touch it.
  std::vector<std::uint8_t> grey_row(layout == PngLayout::Grey ? width : 0);
  PngOutput out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, png_failed, png_warned);
  if (!png) return std::unexpected(std::string("PNG encoder: out of memory"));
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, png_append, png_no_flush);
  // `info` is null if its allocation failed. Nothing is written then and `out.error` may be empty,
  // which is why the message below falls back to "out of memory".
  const bool written = info && write_png_image(png, info, pixels.data(), width, height, layout, grey_row.data());
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!written) return std::unexpected(fmt::format("PNG encoder: {}", out.error.empty() ? "out of memory" : out.error));
  // A member of a local is not moved implicitly on return, so without std::move the whole file
  // would be copied.
  return std::move(out.bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const std::vector<std::uint8_t>& pixels,
                                                                  std::uint32_t width, std::uint32_t height) {
  // JPEG stores each dimension in 16 bits.
  if (width > 65535 || height > 65535)
    return std::unexpected(fmt::format("JPEG encoder: a picture of {} x {} pixels is too large", width, height));
  const auto rgb = rgba_to_rgb(pixels, std::size_t{width} * height);
  auto jpeg = write_jpeg({rgb.data(), width, height, 3}, {.quality = 90, .full_chroma = true});
  if (!jpeg) return std::unexpected(jpeg.error());
  return std::vector<std::uint8_t>(jpeg->begin(), jpeg->end());
}

// libtiff writes through these callbacks into a growing buffer.
struct TiffBuffer {
  std::vector<std::uint8_t> bytes;
  // The write position. It may be moved back into written bytes or past the end.
  toff_t at = 0;
};

tsize_t tiff_read(thandle_t, tdata_t, tsize_t) { return 0; }
// Overwrites or extends at the current position: 4 bytes at position 8 of an 8-byte buffer grow it
// to 12, while a write inside the buffer keeps its size. libtiff needs the latter to go back and
// fill in the directory offset in the header.
tsize_t tiff_write(thandle_t handle, tdata_t data, tsize_t size) {
  auto* buffer = static_cast<TiffBuffer*>(handle);
  std::size_t end = buffer->at + static_cast<std::size_t>(size);
  if (end > buffer->bytes.size()) buffer->bytes.resize(end);
  std::memcpy(buffer->bytes.data() + buffer->at, data, static_cast<std::size_t>(size));
  buffer->at = end;
  return size;
}
// Only moves the position. A gap left by seeking past the end is filled with zeros by the resize
// in the next tiff_write.
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* buffer = static_cast<TiffBuffer*>(handle);
  toff_t base = whence == SEEK_CUR ? buffer->at : whence == SEEK_END ? buffer->bytes.size() : 0;
  buffer->at = base + offset;
  return buffer->at;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffBuffer*>(handle)->bytes.size(); }
// Returning 0 says that mapping is not available, so libtiff goes through the other callbacks.
int tiff_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_unmap(thandle_t, tdata_t, toff_t) {}

std::expected<std::vector<std::uint8_t>, std::string> encode_tiff(const std::vector<std::uint8_t>& pixels,
                                                                  std::uint32_t width, std::uint32_t height) {
  TiffBuffer buffer;
  TIFF* tiff = TIFFClientOpen("picture.tif", "w", &buffer, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                              tiff_map, tiff_unmap);
  if (!tiff) return std::unexpected(std::string("TIFF encoder: could not start the file"));
  auto rgb = rgba_to_rgb(pixels, std::size_t{width} * height);
  // Aims at strips of up to 64 KiB but at least one row: width 5 gives 65536 / 15 = 4369 rows,
  // width 30000 gives 65536 / 90000 = 0, raised to 1.
  std::uint32_t rows_per_strip = std::max<std::uint32_t>(1, 65536 / std::max<std::uint32_t>(1, width * 3));
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 72.0);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 72.0);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  bool ok = true;
  for (std::uint32_t row = 0; row < height && ok; ++row)
    ok = TIFFWriteScanline(tiff, &rgb[std::size_t{row} * width * 3], row, 0) >= 0;
  // Closing flushes the pending strip data and the directory through tiff_write, so it has to come
  // before `buffer.bytes` is moved out. It also runs after a failed row, to release the handle.
  TIFFClose(tiff);
  if (!ok) return std::unexpected(std::string("TIFF encoder: could not write a row"));
  return std::move(buffer.bytes);
}

}  // namespace

std::string cant_write_text(std::string_view format) { return fmt::format("Velmo can't write {} pictures", format); }

// The array form may leave out the second element: ["..."] alone reads as a layer with normal
// blending, the same default as a missing "multiply" in the object form.
std::expected<Overlay, std::string> read_json(json::Tag<Overlay>, const json::JsonValue& value) {
  if (const json::Array* items = value.as_array()) {
    if (items->empty() || items->size() > 2)
      return std::unexpected(json::invalid_length(items->size(), "struct Overlay with 2 elements"));
    auto png = json::read_as<std::string>((*items)[0]);
    if (!png) return std::unexpected(png.error());
    Overlay overlay{std::move(*png), false};
    if (items->size() == 2) {
      auto multiply = json::read_as<std::optional<bool>>((*items)[1]);
      if (!multiply) return std::unexpected(multiply.error());
      overlay.multiply = multiply->value_or(false);
    }
    return overlay;
  }
  json::ObjectReader r(value, "struct Overlay");
  Overlay overlay{r.required<std::string>("png"), r.optional<bool>("multiply").value_or(false)};
  return r.finish(std::move(overlay));
}

std::expected<RgbaImage, std::string> decode_png_rgba(std::string_view bytes, std::uint64_t limit) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Reads only the header, so the dimensions can be checked against `limit` before memory for the
  // pixels is allocated.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return std::unexpected(fmt::format("the markup picture is not a PNG: {}", image.message));
  image.format = PNG_FORMAT_RGBA;
  // PNG dimensions stay below 2^31, so width * height * 4 fits in 64 bits.
  std::uint64_t size = std::uint64_t{image.width} * image.height * 4;
  if (size > limit) {
    // A successful begin leaves read state attached to `image`, which finish would release; giving
    // up in between has to free it by hand.
    png_image_free(&image);
    return std::unexpected(fmt::format("the markup picture is too large ({} x {} pixels)", image.width, image.height));
  }
  RgbaImage out{image.width, image.height, std::vector<std::uint8_t>(size)};
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
    return std::unexpected(fmt::format("the markup picture is not a PNG: {}", image.message));
  return out;
}

// Works in place, so when a layer fails, the ones before it are already blended into `pixels`.
std::expected<void, std::string> compose_overlays(std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                                  std::uint32_t height, const std::vector<Overlay>& overlays) {
  for (const Overlay& overlay : overlays) {
    auto png = decode_base64(overlay.png);
    if (!png) return std::unexpected(png.error());
    auto layer = decode_png_rgba({reinterpret_cast<const char*>(png->data()), png->size()}, kOverlayDecodeLimit);
    if (!layer) return std::unexpected(layer.error());
    // Only the pixels are replaced; `layer->width` and `layer->height` keep the old size and must
    // not be used after this.
    if (layer->width != width || layer->height != height) layer->pixels = resize_rgba(*layer, width, height);
    blend(pixels, layer->pixels, overlay.multiply);
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> encode_picture(const std::vector<std::uint8_t>& pixels,
                                                                     std::uint32_t width, std::uint32_t height,
                                                                     std::string_view format, PngPixels png) {
  std::uint64_t needed = std::uint64_t{width} * height;
  if (height != 0 && needed / height != width) return std::unexpected(std::string("picture size mismatch"));
  // Two 32-bit factors can't overflow 64 bits, but the further factor of 4 can, so it is ruled out
  // before multiplying. A longer buffer is accepted and its tail ignored. As this comes before the
  // format is looked at, a short buffer is reported even for an unknown format.
  if (needed > std::numeric_limits<std::uint64_t>::max() / 4 || pixels.size() < needed * 4)
    return std::unexpected(std::string("picture size mismatch"));
  if (format == "png") return encode_png(pixels, width, height, png);
  if (format == "jpg" || format == "jpeg") return encode_jpeg(pixels, width, height);
  if (format == "tif" || format == "tiff") return encode_tiff(pixels, width, height);
  return std::unexpected(cant_write_text(format));
}

}  // namespace velmo::pdf
