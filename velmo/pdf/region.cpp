/*
 * Reads render kinds and regions from JSON, and builds and reads the header of the image buffers
 * that renders return. A region may come as an array or an object; both paths give the same struct
 * or an error text. The width and height written by make_filled_image_buffer are what image_width
 * and image_height read back.
 */
#include "velmo/pdf/region.h"

#include <array>

#include "velmo/base/json/messages.h"
#include "velmo/base/json/object_reader.h"
#include "velmo/base/json/tagged.h"
#include "velmo/pdf/image_buffer.h"

namespace velmo::pdf {
std::expected<RenderKind, std::string> read_json(json::Tag<RenderKind>, const json::JsonValue& value) {
  // The names stand in the order of the enumerators and have to stay in step with them.
  static constexpr std::array<std::string_view, 3> kNames{"main", "detail", "thumb"};
  if (!value.as_string()) return std::unexpected(json::invalid_type(value, "enum RenderKind"));
  return json::read_enum<RenderKind>(value, kNames);
}

std::expected<Region, std::string> read_json(json::Tag<Region>, const json::JsonValue& value) {
  if (const json::Array* items = value.as_array()) {
    constexpr std::string_view kExpecting = "struct Region with 5 elements";
    // The length is checked before any element is read, so the fixed indexes below stay within the
    // array.
    if (items->size() != 5) return std::unexpected(json::invalid_length(items->size(), kExpecting));
    auto scale = json::read_as<float>((*items)[0]);
    if (!scale) return std::unexpected(scale.error());
    auto x = json::read_as<std::int32_t>((*items)[1]);
    if (!x) return std::unexpected(x.error());
    auto y = json::read_as<std::int32_t>((*items)[2]);
    if (!y) return std::unexpected(y.error());
    auto w = json::read_as<std::uint32_t>((*items)[3]);
    if (!w) return std::unexpected(w.error());
    auto h = json::read_as<std::uint32_t>((*items)[4]);
    if (!h) return std::unexpected(h.error());
    return Region{*scale, *x, *y, *w, *h};
  }
  json::ObjectReader r(value, "struct Region");
  Region region{r.required<float>("scale"), r.required<std::int32_t>("x"), r.required<std::int32_t>("y"),
                r.required<std::uint32_t>("w"), r.required<std::uint32_t>("h")};
  // Missing or unreadable fields come out as an error here, so `region` must not be used before
  // this call.
  return r.finish(region);
}

std::vector<std::uint8_t> make_filled_image_buffer(std::uint32_t width, std::uint32_t height, std::uint8_t fill) {
  // Widening to size_t comes before the multiplication: 40,000 × 40,000 × 4 is 6,400,000,000 and
  // would overflow 32 bits. The fill covers the header too, until the loop overwrites it.
  std::vector<std::uint8_t> image(kImageHeaderSize + std::size_t{width} * height * 4, fill);
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: a width of 600 is stored as 88, 2, 0, 0, since 2 * 256 + 88 = 600.
    image[i] = static_cast<std::uint8_t>(width >> (8 * i));
    image[4 + i] = static_cast<std::uint8_t>(height >> (8 * i));
  }
  return image;
}

std::vector<std::uint8_t> make_image_buffer(std::uint32_t width, std::uint32_t height) {
  return make_filled_image_buffer(width, height, 0);
}

namespace {

// Needs four bytes from `at` on, so an image passed to the two functions below must hold at least
// its header.
std::uint32_t read_u32le(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
         std::uint32_t{bytes[at + 3]} << 24;
}

}  // namespace

std::uint32_t image_width(const std::vector<std::uint8_t>& image) { return read_u32le(image, 0); }
std::uint32_t image_height(const std::vector<std::uint8_t>& image) { return read_u32le(image, 4); }

}  // namespace velmo::pdf
