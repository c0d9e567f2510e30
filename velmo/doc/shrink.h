// Picture routines the document operations share: decoding picture bytes of
// any format the codecs read, and turning a Base64 picture into an image
// object laid upright onto a rectangle of the page as shown.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"

namespace velmo::doc {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows top first
};

// Decodes PNG, JPEG, TIFF, GIF, BMP and the other formats the codecs know,
// the format told by the content. The error is the codec's message.
std::expected<Picture, std::string> decode_picture_bytes(std::string_view bytes);

}  // namespace velmo::doc
