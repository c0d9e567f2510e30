#include "velmo/pdf/region.h"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "velmo/shell/json/number_format.h"

namespace velmo::pdf {
namespace {

using nlohmann::json;

std::string unexpected_text(const json& value) {
  switch (value.type()) {
    case json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", velmo::json::format_double(value.get<double>()));
    case json::value_t::string: return fmt::format("string {}", value.dump());
    case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::null: return "null";
    case json::value_t::object: return "map";
    case json::value_t::array: return "sequence";
    default: return "value";
  }
}

std::string invalid_type(const json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected_text(value), expected);
}

template <class Int>
std::expected<Int, std::string> read_int(const json& value, std::string_view type_name) {
  if (!value.is_number_integer()) return std::unexpected(invalid_type(value, type_name));
  bool fits = value.is_number_unsigned()
                  ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())
                  : value.get<std::int64_t>() >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
                        value.get<std::int64_t>() <= static_cast<std::int64_t>(std::numeric_limits<Int>::max());
  if (!fits) return std::unexpected(fmt::format("invalid value: {}, expected {}", unexpected_text(value), type_name));
  return value.is_number_unsigned() ? static_cast<Int>(value.get<std::uint64_t>())
                                    : static_cast<Int>(value.get<std::int64_t>());
}

std::expected<float, std::string> read_float(const json& value) {
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f32"));
  return static_cast<float>(value.get<double>());
}

std::expected<Region, std::string> region_from(const std::array<const json*, 5>& v) {
  auto scale = read_float(*v[0]);
  if (!scale) return std::unexpected(scale.error());
  auto x = read_int<std::int32_t>(*v[1], "i32");
  if (!x) return std::unexpected(x.error());
  auto y = read_int<std::int32_t>(*v[2], "i32");
  if (!y) return std::unexpected(y.error());
  auto w = read_int<std::uint32_t>(*v[3], "u32");
  if (!w) return std::unexpected(w.error());
  auto h = read_int<std::uint32_t>(*v[4], "u32");
  if (!h) return std::unexpected(h.error());
  return Region{*scale, *x, *y, *w, *h};
}

}  // namespace

std::expected<RenderKind, std::string> read_render_kind(const json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a render kind"));
  const auto& text = value.get_ref<const std::string&>();
  if (text == "main") return RenderKind::Main;
  if (text == "detail") return RenderKind::Detail;
  if (text == "thumb") return RenderKind::Thumb;
  return std::unexpected(fmt::format("unknown variant `{}`, expected one of `main`, `detail`, `thumb`", text));
}

std::expected<Region, std::string> read_region(const json& value) {
  static constexpr std::array<const char*, 5> kKeys{"scale", "x", "y", "w", "h"};
  std::array<const json*, 5> fields{};
  if (value.is_array()) {
    if (value.size() != 5)
      return std::unexpected(fmt::format("invalid length {}, expected struct Region with 5 elements", value.size()));
    for (std::size_t i = 0; i < 5; ++i) fields[i] = &value[i];
  } else if (value.is_object()) {
    for (std::size_t i = 0; i < 5; ++i) {
      auto it = value.find(kKeys[i]);
      if (it == value.end()) return std::unexpected(fmt::format("missing field `{}`", kKeys[i]));
      fields[i] = &*it;
    }
  } else {
    return std::unexpected(invalid_type(value, "struct Region"));
  }
  return region_from(fields);
}

std::vector<std::uint8_t> make_image_buffer(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> image(kImageHeaderSize + std::size_t{width} * height * 4);
  for (int i = 0; i < 4; ++i) {
    image[i] = static_cast<std::uint8_t>(width >> (8 * i));
    image[4 + i] = static_cast<std::uint8_t>(height >> (8 * i));
  }
  return image;
}

static std::uint32_t read_u32le(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
         std::uint32_t{bytes[at + 3]} << 24;
}

std::uint32_t image_width(const std::vector<std::uint8_t>& image) { return read_u32le(image, 0); }
std::uint32_t image_height(const std::vector<std::uint8_t>& image) { return read_u32le(image, 4); }

}  // namespace velmo::pdf
