// Reading typed values out of a JsonValue, with the reader's standard
// messages. `read_as<T>` knows booleans, integers by their width, reals,
// strings, `std::optional`, `std::vector`, `std::array`, `std::pair` and the
// raw `JsonValue`; any other type is read by its own function
//   std::expected<T, std::string> read_json(json::Tag<T>, const json::JsonValue&)
// declared beside the type and found by argument-dependent lookup.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "velmo/base/json/messages.h"
#include "velmo/base/json/parse.h"
#include "velmo/base/json/value.h"

namespace velmo::json {

template <typename T>
struct Tag {};

// Whether a record may also be given as an array of its members' values
// (see ObjectReader). A record's reader that takes a `RecordForm` as a third
// argument is handed the form of the record it stands in.
enum class RecordForm { object, object_or_array };

// Integers take only numbers written without fraction or exponent; one
// outside the range fails with "invalid value", a real or any other type with
// "invalid type". Nothing is clamped.
std::expected<std::uint64_t, std::string> read_unsigned(const JsonValue& value, std::uint64_t max,
                                                        std::string_view expecting);
std::expected<std::int64_t, std::string> read_signed(const JsonValue& value, std::int64_t min,
                                                     std::int64_t max, std::string_view expecting);
// Reals take any number; integers become the nearest real.
std::expected<double, std::string> read_real(const JsonValue& value, std::string_view expecting);
std::expected<bool, std::string> read_bool(const JsonValue& value);
std::expected<std::string, std::string> read_string(const JsonValue& value);

// 64-bit unsigned integers are read as "usize" by `read_as`, since the
// positions and page indexes the page sends are what they hold; this reader
// names them "u64" for the few values that are counts of that type.
std::expected<std::uint64_t, std::string> read_u64(const JsonValue& value);

// The name of an integer type in messages: "u8", "u32", "usize", "i32", ...
template <typename T>
constexpr std::string_view integer_expectation() {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>);
  if constexpr (std::is_unsigned_v<T>) {
    if constexpr (sizeof(T) == 1) return "u8";
    else if constexpr (sizeof(T) == 2) return "u16";
    else if constexpr (sizeof(T) == 4) return "u32";
    else return "usize";
  } else {
    if constexpr (sizeof(T) == 1) return "i8";
    else if constexpr (sizeof(T) == 2) return "i16";
    else if constexpr (sizeof(T) == 4) return "i32";
    else return "i64";
  }
}

// `read_in_form` also hands the form to the records it meets.
template <typename T>
std::expected<T, std::string> read_in_form(const JsonValue& value, RecordForm form);
template <typename T>
std::expected<T, std::string> read_as(const JsonValue& value) {
  return read_in_form<T>(value, RecordForm::object);
}

// A JSON array whose elements are each read by `read`; the first element
// that fails fails the list with its own message.
template <typename T, typename Read>
std::expected<std::vector<T>, std::string> read_sequence(const JsonValue& value, Read&& read) {
  const Array* items = value.as_array();
  if (!items) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<T> out;
  out.reserve(items->size());
  for (const JsonValue& item : *items) {
    std::expected<T, std::string> element = read(item);
    if (!element) return std::unexpected(std::move(element.error()));
    out.push_back(std::move(*element));
  }
  return out;
}

// A JSON array of exactly N elements. `expecting` names the shape for a value
// that is no array and for too few elements ("an array of length 4", "a tuple
// of size 2"); too many give "N elements in sequence". Elements are read in
// order before the length is judged, as far as they go.
template <typename T, std::size_t N, typename Read>
std::expected<std::array<T, N>, std::string> read_fixed(const JsonValue& value, std::string_view expecting,
                                                        Read&& read) {
  const Array* items = value.as_array();
  if (!items) return std::unexpected(invalid_type(value, expecting));
  std::array<T, N> out{};
  std::size_t given = items->size();
  for (std::size_t i = 0; i < N && i < given; ++i) {
    std::expected<T, std::string> element = read((*items)[i]);
    if (!element) return std::unexpected(std::move(element.error()));
    out[i] = std::move(*element);
  }
  if (given < N) return std::unexpected(invalid_length(given, expecting));
  if (given > N) return std::unexpected(invalid_length(given, elements_in_sequence(N)));
  return out;
}

namespace detail {
template <typename T> struct is_optional : std::false_type {};
template <typename U> struct is_optional<std::optional<U>> : std::true_type {};
template <typename T> struct is_vector : std::false_type {};
template <typename U> struct is_vector<std::vector<U>> : std::true_type {};
template <typename T> struct is_array : std::false_type {};
template <typename U, std::size_t N> struct is_array<std::array<U, N>> : std::true_type {};
template <typename T> struct is_pair : std::false_type {};
template <typename A, typename B> struct is_pair<std::pair<A, B>> : std::true_type {};

template <typename T>
auto reader_of(RecordForm form = RecordForm::object) {
  return [form](const JsonValue& value) { return read_in_form<T>(value, form); };
}

// A pair is read element by element like a fixed array of two.
template <typename A, typename B>
std::expected<std::pair<A, B>, std::string> read_pair(const JsonValue& value, RecordForm form) {
  constexpr std::string_view kPair = "a tuple of size 2";
  const Array* items = value.as_array();
  if (!items) return std::unexpected(invalid_type(value, kPair));
  if (items->empty()) return std::unexpected(invalid_length(0, kPair));
  std::expected<A, std::string> first = read_in_form<A>((*items)[0], form);
  if (!first) return std::unexpected(std::move(first.error()));
  if (items->size() < 2) return std::unexpected(invalid_length(1, kPair));
  std::expected<B, std::string> second = read_in_form<B>((*items)[1], form);
  if (!second) return std::unexpected(std::move(second.error()));
  if (items->size() > 2) return std::unexpected(invalid_length(items->size(), elements_in_sequence(2)));
  return std::pair<A, B>(std::move(*first), std::move(*second));
}
}  // namespace detail

template <typename T>
std::expected<T, std::string> read_in_form(const JsonValue& value, RecordForm form) {
  if constexpr (std::is_same_v<T, bool>) {
    return read_bool(value);
  } else if constexpr (std::is_integral_v<T>) {
    constexpr std::string_view expecting = integer_expectation<T>();
    if constexpr (std::is_unsigned_v<T>) {
      auto read = read_unsigned(value, std::numeric_limits<T>::max(), expecting);
      if (!read) return std::unexpected(std::move(read.error()));
      return static_cast<T>(*read);
    } else {
      auto read = read_signed(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), expecting);
      if (!read) return std::unexpected(std::move(read.error()));
      return static_cast<T>(*read);
    }
  } else if constexpr (std::is_same_v<T, float>) {
    auto read = read_real(value, "f32");
    if (!read) return std::unexpected(std::move(read.error()));
    return static_cast<float>(*read);
  } else if constexpr (std::is_same_v<T, double>) {
    return read_real(value, "f64");
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_string(value);
  } else if constexpr (std::is_same_v<T, JsonValue>) {
    return value;
  } else if constexpr (detail::is_optional<T>::value) {
    if (value.is_null()) return T{};
    auto read = read_in_form<typename T::value_type>(value, form);
    if (!read) return std::unexpected(std::move(read.error()));
    return T(std::move(*read));
  } else if constexpr (detail::is_vector<T>::value) {
    using Element = typename T::value_type;
    return read_sequence<Element>(value, detail::reader_of<Element>(form));
  } else if constexpr (detail::is_array<T>::value) {
    using Element = typename T::value_type;
    constexpr std::size_t kSize = std::tuple_size_v<T>;
    return read_fixed<Element, kSize>(value, array_of_length(kSize), detail::reader_of<Element>(form));
  } else if constexpr (detail::is_pair<T>::value) {
    return detail::read_pair<typename T::first_type, typename T::second_type>(value, form);
  } else if constexpr (requires { read_json(Tag<T>{}, value, form); }) {
    return read_json(Tag<T>{}, value, form);
  } else {
    return read_json(Tag<T>{}, value);
  }
}

// A whole text read as T: the syntax error of `parse_strict`, or the
// reader's message.
template <typename T>
std::expected<T, std::string> read_text(std::string_view text) {
  std::expected<JsonValue, std::string> value = parse_strict(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return read_as<T>(*value);
}

}  // namespace velmo::json
