// Typed reading of already parsed JSON values, with the reader's standard
// failure messages ("missing field `dy`", "invalid type: floating point `1.0`,
// expected u32", ...). Integers and reals stay apart: 1.0 is no integer.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/markup/records.h"

namespace velmo::markup::de {

using Value = nlohmann::json;
template <typename T>
using Result = std::expected<T, std::string>;

// What the value is, as the messages name it: "floating point `1.5`", "map".
std::string unexpected(const Value& value);

std::string missing_field(std::string_view field);
std::string invalid_type(const Value& value, std::string_view expected);
std::string invalid_value(const Value& value, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string unknown_variant(std::string_view given, std::span<const std::string_view> names);

Result<std::uint8_t> u8(const Value& value);
Result<std::uint32_t> u32(const Value& value);
Result<std::uint64_t> usize(const Value& value);
Result<double> f64(const Value& value);
Result<bool> boolean(const Value& value);
Result<std::string> string(const Value& value);
// Exactly three channels, each read by u8.
Result<Rgb> rgb(const Value& value);

// Exactly N numbers (points and rects).
Result<std::vector<double>> real_array(const Value& value, std::size_t n);
Result<Point> point(const Value& value);
Result<Rect> rect(const Value& value);

// An array whose elements are each read by `each`; the first failure fails it.
template <typename T>
Result<std::vector<T>> list(const Value& value, const std::function<Result<T>(const Value&)>& each) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (const Value& element : value) {
    auto item = each(element);
    if (!item) return std::unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
  }
  return out;
}

Result<std::vector<std::uint32_t>> uid_list(const Value& value);
Result<std::vector<std::uint64_t>> usize_list(const Value& value);

// A unit variant by its exact name; the code is its position in `names`.
Result<std::size_t> variant_index(const Value& value, std::span<const std::string_view> names);

// An object's members in key order, with a member to reader map: members the
// record does not have are skipped, the first member that does not read fails.
struct Field {
  std::string_view name;
  std::function<std::optional<std::string>(const Value&)> read;  // error text or none
  bool required = false;
};
// Reads `fields` from `object` (which must be a JSON object, else the
// invalid-type message with `expected`), then reports the first required
// field that was absent, in declaration order.
std::optional<std::string> read_fields(const Value& object, std::string_view expected,
                                       std::span<Field> fields);

// Field readers that store a successful read in `target` and hand back the
// error text otherwise; `into_unless_null` is for members where null means absent.
template <typename T, typename Read>
auto into(T& target, Read read) {
  return [&target, read](const Value& v) -> std::optional<std::string> {
    auto r = read(v);
    if (!r) return std::move(r.error());
    target = std::move(*r);
    return std::nullopt;
  };
}

template <typename T, typename Read>
auto into_unless_null(std::optional<T>& target, Read read) {
  return [&target, read](const Value& v) -> std::optional<std::string> {
    if (v.is_null()) return std::nullopt;
    auto r = read(v);
    if (!r) return std::move(r.error());
    target = std::move(*r);
    return std::nullopt;
  };
}

}  // namespace velmo::markup::de
