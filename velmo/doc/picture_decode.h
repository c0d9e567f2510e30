// Decoding picture bytes by their content (PNG, JPEG, TIFF, WebP, GIF, BMP)
// into 8-bit RGBA, for pictures that become pages or image objects.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::doc {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows top first, 4 bytes per pixel
};

// Pictures that would need more than `limit` bytes as RGBA are refused
// before anything is allocated.
inline constexpr std::uint64_t kPictureDecodeLimit = 1ull << 30;

// The first frame of an animated GIF or WebP. Error: the decoder's text, or
// one that says the format is not one of the six.
std::expected<Picture, std::string> decode_picture_bytes(std::string_view bytes,
                                                         std::uint64_t limit = kPictureDecodeLimit);

}  // namespace velmo::doc
