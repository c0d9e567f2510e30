/*
 * Turns the bytes of a picture file into 8-bit RGBA pixels, top row first. decode_picture_bytes
 * picks a decoder by the leading bytes, not by a file name or declared type. The decoders learn
 * the dimensions, let sized check them against the byte limit and allocate the buffer, and then
 * fill it. TIFF and GIF libraries read through callbacks over a small source struct that holds the
 * bytes and a position. Failures come back as a message that names the format.
 */
#include "velmo/doc/picture_decode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

namespace velmo::doc {
namespace {

using Result = std::expected<Picture, std::string>;

// Input shorter than the magic yields a shorter piece and so does not match.
bool starts_with(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

// The limit counts output bytes, four to a pixel, and may be reached exactly: 1000 by 500 pixels
// need 2,000,000. The new buffer is filled with zeros, which is transparent black; decode_gif
// depends on that for pixels it leaves alone.
std::expected<Picture, std::string> sized(std::uint64_t width, std::uint64_t height, std::uint64_t limit) {
  if (width == 0 || height == 0) return std::unexpected(std::string("the picture has no pixels"));
  if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || width * height * 4 > limit)
    return std::unexpected(fmt::format("the picture is too large ({} × {} pixels)", width, height));
  Picture out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.rgba.resize(static_cast<std::size_t>(width * height * 4));
  return out;
}

Result decode_png(std::string_view bytes, std::uint64_t limit) {
  png_image image{};
  // libpng's simplified reader refuses the structure unless the version is set beforehand.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return std::unexpected(fmt::format("not a readable PNG: {}", image.message));
  // Asks libpng to convert whatever the file holds, such as palette, grey or 16-bit samples, to
  // 8-bit RGBA.
  image.format = PNG_FORMAT_RGBA;
  auto out = sized(image.width, image.height, limit);
  if (!out) {
    // Needed only on this path, where reading stops halfway; png_image_finish_read releases the
    // reader itself, on success and on failure.
    png_image_free(&image);
    return out;
  }
  if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr))
    return std::unexpected(fmt::format("not a readable PNG: {}", image.message));
  return out;
}

// The manager must stay the first member: libjpeg hands back a pointer to it, and jpeg_fail casts
// that pointer to the whole struct.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this handler does not return. The message is formatted before the jump
// because it is built from the state in info.
void jpeg_fail(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  errors->manager.format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// No C++ object with a destructor lives across the setjmp below.
Result decode_jpeg(std::string_view bytes, std::uint64_t limit) {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_fail;
  // Set after the setjmp and read after a jump back to it.
  Picture* volatile out = nullptr;
  // Reached again with a nonzero value when jpeg_fail jumps. It has to come before the first
  // libjpeg call that can fail. The picture may not exist yet at that point, and deleting null
  // does nothing.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    delete out;
    return std::unexpected(fmt::format("not a readable JPEG: {}", errors.message));
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Must stand between the two calls: reading the header sets a default colour space, and starting
  // the decompression fixes the choice. This four-byte layout is an extension of libjpeg-turbo.
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  {
    auto prepared = sized(info.output_width, info.output_height, limit);
    if (!prepared) {
      jpeg_destroy_decompress(&info);
      return prepared;
    }
    // The pixels move to the heap so that the failure branch can free them, and prepared goes out
    // of scope before the scanline loop, where a read error can jump.
    out = new Picture(std::move(*prepared));
  }
  while (info.output_scanline < info.output_height) {
    // libjpeg advances output_scanline itself, so the row address is worked out anew on each pass.
    // At a width of 100, scanline 3 starts at byte 1200.
    JSAMPROW row = out->rgba.data() + std::size_t{info.output_scanline} * out->width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  Picture done = std::move(*out);
  delete out;
  return done;
}

// libtiff reads from memory through these callbacks.
struct TiffSource {
  std::string_view bytes;
  toff_t at = 0;
};

tsize_t tiff_read(thandle_t handle, tdata_t data, tsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  // A seek may have gone past the end; without this test the subtraction below would wrap to a
  // huge count.
  if (source->at >= source->bytes.size()) return 0;
  const auto n = static_cast<tsize_t>(std::min<toff_t>(static_cast<toff_t>(size), source->bytes.size() - source->at));
  std::memcpy(data, source->bytes.data() + source->at, static_cast<std::size_t>(n));
  source->at += static_cast<toff_t>(n);
  return n;
}
tsize_t tiff_write(thandle_t, tdata_t, tsize_t) { return 0; }
// Offsets are unsigned, so a backward seek arrives as a wrapped number and the addition wraps it
// back. The new position is not clamped; tiff_read answers 0 beyond the end.
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  const toff_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->bytes.size() : 0;
  source->at = base + offset;
  return source->at;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }
// Zero says that mapping is not available, which leaves libtiff with the read and seek callbacks.
int tiff_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_unmap(thandle_t, tdata_t, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

Result decode_tiff(std::string_view bytes, std::uint64_t limit) {
  TiffSource source{bytes};
  // These handlers are global to the process, so this silences libtiff's messages for other users
  // of them as well.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  // The m in the mode turns memory mapping off. The source is declared before the handle and so
  // outlives it, which matters because TIFFClose still calls tiff_close.
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpen("picture", "rm", &source, tiff_read, tiff_write, tiff_seek,
                                                        tiff_close, tiff_size, tiff_map, tiff_unmap));
  if (!tiff) return std::unexpected(std::string("not a readable TIFF"));
  // Zero is the answer for a missing tag, which sized then reports as a picture without pixels.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  auto out = sized(width, height, limit);
  if (!out) return out;
  std::vector<std::uint32_t> raster(std::size_t{width} * height);
  // Without the orientation argument libtiff would put the bottom row first. The final 0 asks it
  // to carry on past errors in the image data where it can.
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
    return std::unexpected(std::string("not a readable TIFF: its pixels could not be read"));
  // Each raster value packs four channels in one integer; taking them out with the macros gives
  // the same byte order on every machine.
  for (std::size_t i = 0; i < raster.size(); ++i) {
    out->rgba[4 * i] = static_cast<std::uint8_t>(TIFFGetR(raster[i]));
    out->rgba[4 * i + 1] = static_cast<std::uint8_t>(TIFFGetG(raster[i]));
    out->rgba[4 * i + 2] = static_cast<std::uint8_t>(TIFFGetB(raster[i]));
    out->rgba[4 * i + 3] = static_cast<std::uint8_t>(TIFFGetA(raster[i]));
  }
  return out;
}

Result decode_webp(std::string_view bytes, std::uint64_t limit) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  int width = 0;
  int height = 0;
  // Reads only the header, so the size is checked before any pixels are decoded.
  if (!WebPGetInfo(data, bytes.size(), &width, &height)) return std::unexpected(std::string("not a readable WebP"));
  auto out = sized(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), limit);
  if (!out) return out;
  if (!WebPDecodeRGBAInto(data, bytes.size(), out->rgba.data(), out->rgba.size(), width * 4))
    return std::unexpected(std::string("not a readable WebP: its pixels could not be read"));
  return out;
}

struct GifSource {
  std::string_view bytes;
  std::size_t at = 0;
};

int gif_read(GifFileType* file, GifByteType* into, int length) {
  auto* source = static_cast<GifSource*>(file->UserData);
  // The position never passes the end, so the subtraction cannot wrap. A count below the requested
  // length tells giflib that the data has run out.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), source->bytes.size() - source->at);
  std::memcpy(into, source->bytes.data() + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* file) const { DGifCloseFile(file, nullptr); }
};

Result decode_gif(std::string_view bytes, std::uint64_t limit) {
  GifSource source{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, gif_read, &error));
  if (!gif) return std::unexpected(fmt::format("not a readable GIF: {}", GifErrorString(error)));
  if (DGifSlurp(gif.get()) != GIF_OK || gif->ImageCount < 1)
    return std::unexpected(fmt::format("not a readable GIF: {}", GifErrorString(gif->Error)));
  // The output has the size of the logical screen, not of the first frame, which may be smaller or
  // offset.
  auto out = sized(static_cast<std::uint64_t>(gif->SWidth), static_cast<std::uint64_t>(gif->SHeight), limit);
  if (!out) return out;
  const SavedImage& frame = gif->SavedImages[0];
  // A frame's own colour table takes precedence over the one shared by the file.
  const ColorMapObject* colours = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
  if (!colours) return std::unexpected(std::string("not a readable GIF: it has no colour table"));
  GraphicsControlBlock control{};
  // The zero from the initialiser would make colour 0 transparent. The result of the call below is
  // ignored because a frame need not have a control block.
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif.get(), 0, &control);
  // Outside the first frame the canvas stays transparent.
  const GifImageDesc& place = frame.ImageDesc;
  for (int y = 0; y < place.Height; ++y) {
    const int canvas_y = place.Top + y;
    if (canvas_y < 0 || canvas_y >= gif->SHeight) continue;
    for (int x = 0; x < place.Width; ++x) {
      const int canvas_x = place.Left + x;
      if (canvas_x < 0 || canvas_x >= gif->SWidth) continue;
      const int index = frame.RasterBits[std::size_t(y) * place.Width + x];
      // A skipped pixel keeps the zero alpha from sized, so an index beyond the table shows as
      // transparent and does not fail the picture.
      if (index == control.TransparentColor || index >= colours->ColorCount) continue;
      // Frame coordinates are shifted onto the canvas: pixel (2, 1) of a frame at left 10, top 5
      // on a canvas 100 wide is pixel 612, at byte 2448.
      std::uint8_t* pixel = out->rgba.data() + (std::size_t(canvas_y) * out->width + canvas_x) * 4;
      pixel[0] = colours->Colors[index].Red;
      pixel[1] = colours->Colors[index].Green;
      pixel[2] = colours->Colors[index].Blue;
      pixel[3] = 255;
    }
  }
  return out;
}

// The bytes become unsigned first, since a signed char of 0x80 or more would spread its sign over
// the higher bits. The caller must make sure that four bytes exist at the offset.
std::uint32_t le32(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t le16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

// Windows bitmaps without compression: 1, 4, 8 bits with a colour table,
// 24 bits BGR, 32 bits BGRX; rows bottom first unless the height is negative.
Result decode_bmp(std::string_view bytes, std::uint64_t limit) {
  const auto unreadable = [](std::string_view why) { return std::unexpected(fmt::format("not a readable BMP: {}", why)); };
  // The file header takes 14 bytes and the smallest accepted info header 40, so the fixed offsets
  // read below all lie inside the data.
  if (bytes.size() < 54) return unreadable("it is cut short");
  const std::uint32_t pixels_at = le32(bytes, 10);
  const std::uint32_t header = le32(bytes, 14);
  if (header < 40) return unreadable("its header is of an old kind");
  const auto width = static_cast<std::int32_t>(le32(bytes, 18));
  const auto height = static_cast<std::int32_t>(le32(bytes, 22));
  const std::uint16_t bits = le16(bytes, 28);
  const std::uint32_t compression = le32(bytes, 30);
  if (width <= 0 || height == 0) return unreadable("it has no pixels");
  if (compression != 0 && !(compression == 3 && bits == 32)) return unreadable("it is compressed");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return unreadable("its pixel depth is unusual");
  // Widened before the negation because the lowest 32-bit value has no positive counterpart in 32
  // bits.
  const std::uint64_t rows = height < 0 ? std::uint64_t(-std::int64_t(height)) : std::uint64_t(height);
  auto out = sized(std::uint64_t(width), rows, limit);
  if (!out) return out;
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, which rounds up
  // to 16 bytes.
  const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
  // The offset is tested first so that the subtraction cannot wrap. The last row must be present
  // with its padding too.
  if (pixels_at > bytes.size() || stride * rows > bytes.size() - pixels_at) return unreadable("it is cut short");
  const std::size_t table_at = 14 + header;
  std::uint32_t table_size = le32(bytes, 46);
  // A count of zero stands for the full table, for example 256 entries at 8 bits.
  if (bits <= 8 && table_size == 0) table_size = 1u << bits;
  if (bits <= 8 && table_at + std::uint64_t(table_size) * 4 > pixels_at) return unreadable("its colour table is cut short");
  for (std::uint64_t r = 0; r < rows; ++r) {
    // In a bottom-first file of 3 rows, output row 0 comes from source row 2.
    const std::uint64_t source_row = height < 0 ? r : rows - 1 - r;
    const auto* row = reinterpret_cast<const std::uint8_t*>(bytes.data() + pixels_at + source_row * stride);
    std::uint8_t* into = out->rgba.data() + r * out->width * 4;
    for (std::int32_t x = 0; x < width; ++x, into += 4) {
      if (bits >= 24) {
        const std::uint8_t* p = row + std::size_t(x) * (bits / 8);
        into[0] = p[2];
        into[1] = p[1];
        into[2] = p[0];
        into[3] = 255;
        continue;
      }
      const std::size_t bit = std::size_t(x) * bits;
      // The leftmost pixel sits in the highest bits of a byte. At 4 bits, pixel 3 starts at bit
      // 12, so it is the low half of byte 1, with a shift of 0 and a mask of 15.
      const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      // The table may hold fewer entries than the depth allows, so this check keeps the lookup
      // within it.
      if (index >= table_size) return unreadable("a pixel names a colour it does not have");
      const auto* entry = reinterpret_cast<const std::uint8_t*>(bytes.data() + table_at + index * 4);
      into[0] = entry[2];
      into[1] = entry[1];
      into[2] = entry[0];
      into[3] = 255;
    }
  }
  return out;
}

}  // namespace

std::expected<Picture, std::string> decode_picture_bytes(std::string_view bytes, std::uint64_t limit) {
  if (starts_with(bytes, "\x89PNG")) return decode_png(bytes, limit);
  if (starts_with(bytes, "\xFF\xD8\xFF")) return decode_jpeg(bytes, limit);
  // The lengths are given because a plain literal would end at its zero byte, leaving only MM as
  // the second signature.
  if (starts_with(bytes, std::string_view("II*\0", 4)) || starts_with(bytes, std::string_view("MM\0*", 4)))
    return decode_tiff(bytes, limit);
  // RIFF is a container for other formats too, so the name at byte 8 decides. The length test
  // comes first because substr throws when its start lies past the end.
  if (bytes.size() >= 12 && starts_with(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return decode_webp(bytes, limit);
  if (starts_with(bytes, "GIF8")) return decode_gif(bytes, limit);
  if (starts_with(bytes, "BM")) return decode_bmp(bytes, limit);
  return std::unexpected(std::string("it is not a PNG, JPEG, TIFF, WebP, GIF or BMP picture"));
}

}  // namespace velmo::doc
