// A JPEG encoder for the page pictures of redaction, at the quality the
// page picture asks for.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "velmo/doc/redact/page_as_picture.h"

namespace velmo::doc::redact {

namespace {

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void on_jpeg_error(j_common_ptr info) {
  auto* failure = reinterpret_cast<JpegFailure*>(info->err);
  (*info->err->format_message)(info, failure->message);
  std::longjmp(failure->jump, 1);
}

// Kept apart from the caller so that nothing with a destructor lives
// across the setjmp.
bool compress(const std::uint8_t* rgb, int width, int height, int quality, unsigned char** out, unsigned long* size,
              char* message) {
  jpeg_compress_struct info;
  JpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = on_jpeg_error;
  if (setjmp(failure.jump)) {
    std::strcpy(message, failure.message);
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(info.next_scanline) * width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::expected<std::string, std::string> encode_rgb_jpeg(const std::vector<std::uint8_t>& rgb, int width, int height,
                                                          int quality) {
  if (width < 1 || height < 1 || width > 65535 || height > 65535 ||
      rgb.size() < static_cast<std::size_t>(width) * height * 3)
    return std::unexpected(std::string("JPEG encoder: the picture has no usable size"));
  unsigned char* out = nullptr;
  unsigned long size = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const bool ok = compress(rgb.data(), width, height, quality, &out, &size, message);
  std::string bytes;
  if (ok) bytes.assign(reinterpret_cast<const char*>(out), size);
  std::free(out);
  if (!ok) return std::unexpected("JPEG encoder: " + std::string(message));
  return bytes;
}

}  // namespace velmo::doc::redact
