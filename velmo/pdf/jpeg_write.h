// Baseline JPEG encoding through libjpeg, into memory.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace velmo::pdf {

// Packed pixel rows, top row first: grey (1 byte a pixel) or RGB (3 bytes).
struct JpegPixels {
  const std::uint8_t* rows = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 3;
};

struct JpegSettings {
  int quality = 90;
  // Every colour channel at full resolution instead of libjpeg's halved
  // chroma: sharper coloured line work, a larger file.
  bool full_chroma = false;
};

// The caller checks the size (at most 65535 pixels a side) and that `rows`
// holds width × height × channels bytes. Errors are "JPEG encoder: " and
// libjpeg's message.
std::expected<std::string, std::string> write_jpeg(const JpegPixels& pixels, const JpegSettings& settings);

}  // namespace velmo::pdf
