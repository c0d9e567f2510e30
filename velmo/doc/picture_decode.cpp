// Decoding picture bytes of the formats the app reads: PNG, JPEG, TIFF,
// WebP and GIF (its first frame), told apart by their first bytes.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/decode.h>

#include "velmo/doc/shrink.h"
#include "velmo/pdf/picture_codec.h"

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

bool is_jpeg(std::string_view bytes) { return bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF"; }
bool is_webp(std::string_view bytes) {
  return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP";
}
bool is_gif(std::string_view bytes) { return bytes.size() >= 6 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a"); }

bool fits_limit(std::uint64_t width, std::uint64_t height) { return width > 0 && height > 0 && width * height * 4 <= kDecodeLimit; }

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// Kept free of C++ objects with destructors: the decoder leaves it by
// longjmp. `rows` is filled with RGB rows once the size is known.
bool jpeg_decode_raw(const std::string_view bytes, std::vector<std::uint8_t>& rgb, std::uint32_t& width,
                     std::uint32_t& height, char* message) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpeg_fail;
  if (setjmp(error.jump)) {
    std::strcpy(message, error.message);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  width = info.output_width;
  height = info.output_height;
  if (!fits_limit(width, height)) {
    std::strcpy(message, "the JPEG picture is too large");
    jpeg_destroy_decompress(&info);
    return false;
  }
  rgb.resize(std::size_t{width} * height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgb.data() + std::size_t{info.output_scanline} * width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

std::expected<Picture, std::string> decode_jpeg(std::string_view bytes) {
  std::vector<std::uint8_t> rgb;
  std::uint32_t width = 0, height = 0;
  char message[JMSG_LENGTH_MAX] = {};
  if (!jpeg_decode_raw(bytes, rgb, width, height, message)) return std::unexpected(std::string(message));
  Picture picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
    picture.rgba[j] = rgb[i], picture.rgba[j + 1] = rgb[i + 1], picture.rgba[j + 2] = rgb[i + 2];
    picture.rgba[j + 3] = 255;
  }
  return picture;
}

std::expected<Picture, std::string> decode_webp(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  int width = 0, height = 0;
  if (!WebPGetInfo(data, bytes.size(), &width, &height)) return std::unexpected(std::string("not a readable WebP picture"));
  if (!fits_limit(width, height)) return std::unexpected(std::string("the WebP picture is too large"));
  std::uint8_t* pixels = WebPDecodeRGBA(data, bytes.size(), &width, &height);
  if (!pixels) return std::unexpected(std::string("the WebP picture's pixels could not be read"));
  Picture picture{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                  std::vector<std::uint8_t>(pixels, pixels + std::size_t(width) * height * 4)};
  WebPFree(pixels);
  return picture;
}

struct GifSource {
  std::string_view bytes;
  std::size_t offset = 0;
};
int gif_read(GifFileType* gif, GifByteType* out, int size) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), source->bytes.size() - source->offset);
  std::memcpy(out, source->bytes.data() + source->offset, n);
  source->offset += n;
  return static_cast<int>(n);
}

std::expected<Picture, std::string> decode_gif(std::string_view bytes) {
  GifSource source{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, gif_read, &error);
  if (!gif) return std::unexpected(std::string(GifErrorString(error) ? GifErrorString(error) : "not a readable GIF"));
  auto close = [&] { DGifCloseFile(gif, &error); };
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || !fits_limit(gif->SWidth, gif->SHeight)) {
    std::string message = GifErrorString(gif->Error) ? GifErrorString(gif->Error) : "the GIF picture has no frame";
    close();
    return std::unexpected(message);
  }
  const SavedImage& frame = gif->SavedImages[0];
  const ColorMapObject* colours = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
  int transparent = -1;
  GraphicsControlBlock control;
  if (DGifSavedExtensionToGCB(gif, 0, &control) == GIF_OK) transparent = control.TransparentColor;
  const std::uint32_t width = static_cast<std::uint32_t>(gif->SWidth), height = static_cast<std::uint32_t>(gif->SHeight);
  Picture picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
  const auto& d = frame.ImageDesc;
  for (int y = 0; y < d.Height; ++y)
    for (int x = 0; x < d.Width; ++x) {
      const int px = d.Left + x, py = d.Top + y;
      if (px < 0 || py < 0 || px >= gif->SWidth || py >= gif->SHeight || !colours) continue;
      const int index = frame.RasterBits[std::size_t(y) * d.Width + x];
      if (index == transparent || index >= colours->ColorCount) continue;
      std::uint8_t* out = &picture.rgba[(std::size_t(py) * width + px) * 4];
      out[0] = colours->Colors[index].Red, out[1] = colours->Colors[index].Green, out[2] = colours->Colors[index].Blue;
      out[3] = 255;
    }
  close();
  return picture;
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
  if (is_jpeg(bytes)) return decode_jpeg(bytes);
  if (is_webp(bytes)) return decode_webp(bytes);
  if (is_gif(bytes)) return decode_gif(bytes);
  return std::unexpected(std::string("not a PNG, JPEG, TIFF, WebP or GIF picture"));
}

}  // namespace velmo::doc
