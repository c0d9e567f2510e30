// What the recognisers hand back and what they are given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace velmo::ocr {

// One recognised word. `rect` is [x, y, w, h]: in pixels of the picture it
// was read from (origin top-left, y down) until a caller turns it into
// view-space points.
struct OcrWord {
  std::string text;
  std::array<float, 4> rect{};

  bool operator==(const OcrWord&) const = default;
};

using OcrWords = std::vector<OcrWord>;
using OcrResult = std::expected<OcrWords, std::string>;

// A picture in memory: 4 bytes a pixel in the order blue, green, red, alpha,
// rows top to bottom with no gap between them. Not owned.
struct BgraView {
  const std::uint8_t* pixels = nullptr;
  std::size_t size = 0;  // bytes available at `pixels`
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// An owned BGRA picture.
struct BgraPicture {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  BgraView view() const { return {pixels.data(), pixels.size(), width, height}; }
};

// The language asked for: a BCP-47 tag, or none for the user's own languages.
using LanguageTag = std::optional<std::string>;

inline constexpr const char* kBadPageImage = "bad page image";

// A non-empty buffer must hold width × height × 4 bytes (without overflow);
// an empty one stands only for a picture with no pixels.
bool picture_fits_buffer(const BgraView& picture);

}  // namespace velmo::ocr
