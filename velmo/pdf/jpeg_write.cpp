#include "velmo/pdf/jpeg_write.h"

#include <csetjmp>
#include <cstdlib>

#include <jpeglib.h>

namespace velmo::pdf {
namespace {

// libjpeg ends a failed call through error_exit; this one formats the
// message and jumps back to the setjmp in JpegCompressor::run.
struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
};

void on_jpeg_error(j_common_ptr info) {
  auto* failure = reinterpret_cast<JpegFailure*>(info->err);
  (*info->err->format_message)(info, failure->message);
  std::longjmp(failure->jump, 1);
}

// Owns libjpeg's compressor and the memory it writes into, whichever way
// the work ends.
class JpegCompressor {
 public:
  JpegCompressor() {
    info_.err = jpeg_std_error(&failure_.manager);
    failure_.manager.error_exit = on_jpeg_error;
  }
  ~JpegCompressor() {
    jpeg_destroy_compress(&info_);  // also safe on a compressor never created
    std::free(out_);
  }
  JpegCompressor(const JpegCompressor&) = delete;
  JpegCompressor& operator=(const JpegCompressor&) = delete;

  // Only libjpeg's own C frames lie between the setjmp and the longjmp, so
  // no destructor is skipped.
  bool run(const JpegPixels& pixels, const JpegSettings& settings) {
    if (setjmp(failure_.jump)) return false;
    jpeg_create_compress(&info_);
    jpeg_mem_dest(&info_, &out_, &size_);
    info_.image_width = pixels.width;
    info_.image_height = pixels.height;
    info_.input_components = pixels.channels;
    info_.in_color_space = pixels.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info_);
    jpeg_set_quality(&info_, settings.quality, TRUE);
    if (settings.full_chroma)
      for (int c = 0; c < info_.num_components; ++c) info_.comp_info[c].h_samp_factor = info_.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info_, TRUE);
    const std::size_t row_bytes = std::size_t{pixels.width} * pixels.channels;
    while (info_.next_scanline < info_.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(pixels.rows + info_.next_scanline * row_bytes);
      jpeg_write_scanlines(&info_, &row, 1);
    }
    jpeg_finish_compress(&info_);
    return true;
  }

  std::string bytes() const { return {reinterpret_cast<const char*>(out_), size_}; }
  const char* message() const { return failure_.message; }

 private:
  jpeg_compress_struct info_{};
  JpegFailure failure_;
  unsigned char* out_ = nullptr;
  unsigned long size_ = 0;
};

}  // namespace

std::expected<std::string, std::string> write_jpeg(const JpegPixels& pixels, const JpegSettings& settings) {
  JpegCompressor compressor;
  if (!compressor.run(pixels, settings)) return std::unexpected("JPEG encoder: " + std::string(compressor.message()));
  return compressor.bytes();
}

}  // namespace velmo::pdf
