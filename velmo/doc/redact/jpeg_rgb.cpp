// A JPEG encoder for the page pictures of redaction, at the quality the
// page picture asks for.
#include "velmo/doc/jpeg_encode.h"
#include "velmo/doc/redact/page_as_picture.h"

namespace velmo::doc::redact {

std::expected<std::string, std::string> encode_rgb_jpeg(const std::vector<std::uint8_t>& rgb, int width, int height,
                                                          int quality) {
  return encode_jpeg(rgb, width, height, 3, quality);
}

}  // namespace velmo::doc::redact
