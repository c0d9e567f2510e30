// The window of a page that one render asks for, the kind of render, and the
// bitmap reply format shared by every render of the drawing app.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/base/json/read.h"

namespace velmo::pdf {

// Pixel (px, py) of the window shows the page point ((px + x) / scale, (py + y) / scale)
// of the page as displayed (rotation applied, origin top left, y down).
struct Region {
  float scale = 1;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
};

enum class RenderKind { Main, Detail, Thumb };

// Reads "main", "detail" or "thumb" (exact case); any other value fails.
std::expected<RenderKind, std::string> read_json(json::Tag<RenderKind>, const json::JsonValue& value);

// Reads a region given as an object with the five keys (other keys ignored)
// or as an array of the five values in order. Integers must be JSON integers
// within their type's range.
std::expected<Region, std::string> read_json(json::Tag<Region>, const json::JsonValue& value);

// RenderedImage: u32 LE width, u32 LE height, then RGBA rows top first, alpha 255.
inline constexpr std::size_t kImageHeaderSize = 8;

std::vector<std::uint8_t> make_image_buffer(std::uint32_t width, std::uint32_t height);
std::uint32_t image_width(const std::vector<std::uint8_t>& image);
std::uint32_t image_height(const std::vector<std::uint8_t>& image);

}  // namespace velmo::pdf
