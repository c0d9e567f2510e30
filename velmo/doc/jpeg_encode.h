// A baseline JPEG encoder for grey (one byte a pixel) or RGB (three bytes)
// pictures, rows packed, top row first, at a given quality.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace velmo::doc {

// `channels` is 1 or 3. Errors carry the encoder's message.
std::expected<std::string, std::string> encode_jpeg(const std::vector<std::uint8_t>& pixels, int width, int height,
                                                    int channels, int quality);

}  // namespace velmo::doc
