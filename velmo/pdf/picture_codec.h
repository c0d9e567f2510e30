// Finishing a sheet picture: the markup layers the page rasterised are blended
// over the rendered pixels, and the result is encoded as PNG, JPEG or TIFF.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/base/json/read.h"

namespace velmo::pdf {

// One markup layer: a Base64 PNG, blended by multiplying (highlighter-like)
// or by normal alpha compositing.
struct Overlay {
  std::string png;
  bool multiply = false;
};

// Reads {"png": …, "multiply": …} (multiply optional) or [png, multiply].
std::expected<Overlay, std::string> read_json(json::Tag<Overlay>, const json::JsonValue& value);

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // rows top first, 4 bytes per pixel
};

inline constexpr std::uint64_t kOverlayDecodeLimit = 536'870'912;

// Decodes a PNG of any colour type and depth to 8-bit RGBA, refusing one that
// would decode to more than `limit` bytes.
std::expected<RgbaImage, std::string> decode_png_rgba(std::string_view bytes, std::uint64_t limit);

// Blends the overlays onto the picture in list order; the first failing one
// ends the work with its error.
std::expected<void, std::string> compose_overlays(std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                                  std::uint32_t height, const std::vector<Overlay>& overlays);

// How a PNG holds its pixels: in the leanest layout that keeps every one
// (grey, RGB, or RGB with alpha), or always RGB with alpha.
enum class PngPixels { leanest, rgba };

// "png", "jpg"/"jpeg", "tif"/"tiff" (exact); anything else gives
// "Velmo can't write <format> pictures".
std::expected<std::vector<std::uint8_t>, std::string> encode_picture(const std::vector<std::uint8_t>& pixels,
                                                                     std::uint32_t width, std::uint32_t height,
                                                                     std::string_view format,
                                                                     PngPixels png = PngPixels::leanest);

std::string cant_write_text(std::string_view format);

}  // namespace velmo::pdf
