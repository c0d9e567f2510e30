/*
 * Refuses a picture whose channels, sides or buffer length do not fit, then passes the pixels to
 * the JPEG writer.
 */
#include "velmo/doc/jpeg_encode.h"

#include "velmo/pdf/jpeg_write.h"

namespace velmo::doc {

std::expected<std::string, std::string> encode_jpeg(const std::vector<std::uint8_t>& pixels, int width, int height,
                                                    int channels, int quality) {
  // JPEG stores each side in 16 bits, hence 65535; the product is computed as size_t, not int.
  if ((channels != 1 && channels != 3) || width < 1 || height < 1 || width > 65535 || height > 65535 ||
      pixels.size() < static_cast<std::size_t>(width) * height * channels)
    return std::unexpected(std::string("JPEG encoder: the picture has no usable size"));
  return pdf::write_jpeg({pixels.data(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), channels},
                         {.quality = quality});
}

}  // namespace velmo::doc
