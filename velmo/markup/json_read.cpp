/*
 * Turns parsed JSON values into typed results or error texts. The scalar readers check the JSON
 * type first and describe a refused value through `unexpected`; the array readers run them on each
 * element and pass the first element's error on unchanged. `read_fields` drives the reading of a
 * record: it walks the object's members and hands each to the Field of that name, whose callback
 * does the storing. Because members are stored as they are met, a caller's targets can be partly
 * filled when an error comes back.
 */
#include "velmo/markup/json_read.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace velmo::markup::de {

namespace {

// Reals as the messages show them: never an exponent, always a point.
std::string real_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Fixed notation can get long: the largest double has 309 digits before the point and the
  // smallest needs 324 places after it, so 400 characters hold the shortest fixed form of any
  // finite value.
  char buffer[400];
  auto res = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  std::string text(buffer, res.ptr);
  // `to_chars` writes 1.0 as "1". The point is put back so that a refused real can't be mistaken
  // in the message for the integer 1.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        else
          out += c;
    }
  }
  return out + "\"";
}

template <typename T>
Result<T> unsigned_of(const Value& value, std::string_view expected) {
  // The parser stores non-negative integers as unsigned, and `is_number_integer` is true for both
  // signed and unsigned ones, so the unsigned case has to come first. For u8, -1 is then an
  // invalid value (right type, out of range), while 1.0 and "1" are invalid types.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    // Checked before the cast, which would wrap: 256 read as u8 would silently become 0. For a
    // 64-bit T the test can't be true.
    if (v > std::numeric_limits<T>::max()) return std::unexpected(invalid_value(value, expected));
    return static_cast<T>(v);
  }
  if (value.is_number_integer()) return std::unexpected(invalid_value(value, expected));
  return std::unexpected(invalid_type(value, expected));
}

}  // namespace

std::string unexpected(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Value::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Value::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Value::value_t::number_float: return fmt::format("floating point `{}`", real_text(value.get<double>()));
    case Value::value_t::string: return "string " + quoted(value.get_ref<const std::string&>());
    case Value::value_t::array: return "sequence";
    case Value::value_t::object: return "map";
    // Reached by the library's remaining types, binary and discarded values.
    default: return "unexpected value";
  }
}

std::string missing_field(std::string_view field) { return fmt::format("missing field `{}`", field); }

std::string invalid_type(const Value& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected(value), expected);
}

std::string invalid_value(const Value& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", unexpected(value), expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string unknown_variant(std::string_view given, std::span<const std::string_view> names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Two names are joined as "`a` or `b`", three or more as "`a`, `b`, `c`"; the sentence built
    // below adds "one of" for the longer lists.
    if (i > 0) list += i + 1 == names.size() && names.size() == 2 ? " or " : ", ";
    list += fmt::format("`{}`", names[i]);
  }
  if (names.empty()) return fmt::format("unknown variant `{}`, there are no variants", given);
  if (names.size() <= 2) return fmt::format("unknown variant `{}`, expected {}", given, list);
  return fmt::format("unknown variant `{}`, expected one of {}", given, list);
}

Result<std::uint8_t> u8(const Value& value) { return unsigned_of<std::uint8_t>(value, "u8"); }
Result<std::uint32_t> u32(const Value& value) { return unsigned_of<std::uint32_t>(value, "u32"); }
Result<std::uint64_t> usize(const Value& value) {
  return unsigned_of<std::uint64_t>(value, "usize");
}

// Integers are accepted too, so 3 reads as 3.0; one beyond 2^53 may be rounded to the nearest
// double.
Result<double> f64(const Value& value) {
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
  return value.get<double>();
}

Result<bool> boolean(const Value& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Result<std::string> string(const Value& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

Result<Rgb> rgb(const Value& value) {
  constexpr std::string_view expected = "an array of length 3";
  if (!value.is_array()) return std::unexpected(invalid_type(value, expected));
  if (value.size() != 3) return std::unexpected(invalid_length(value.size(), expected));
  std::uint8_t channels[3];
  for (std::size_t i = 0; i < 3; ++i) {
    // A bad channel is reported by itself, without its position: [300, 0, 0] gives "invalid value:
    // integer `300`, expected u8".
    auto c = u8(value[i]);
    if (!c) return std::unexpected(c.error());
    channels[i] = *c;
  }
  return Rgb{channels[0], channels[1], channels[2]};
}

Result<std::vector<double>> real_array(const Value& value, std::size_t n) {
  const std::string expected = fmt::format("an array of length {}", n);
  if (!value.is_array()) return std::unexpected(invalid_type(value, expected));
  if (value.size() < n) return std::unexpected(invalid_length(value.size(), expected));
  // Too many elements are worded differently from too few. With n = 2, [1] gives "invalid length
  // 1, expected an array of length 2" and [1, 2, 3] gives "invalid length 3, expected 2 elements
  // in sequence".
  if (value.size() > n)
    return std::unexpected(invalid_length(value.size(), fmt::format("{} elements in sequence", n)));
  std::vector<double> out;
  out.reserve(n);
  for (const Value& element : value) {
    auto v = f64(element);
    if (!v) return std::unexpected(v.error());
    out.push_back(*v);
  }
  return out;
}

Result<Point> point(const Value& value) {
  auto v = real_array(value, 2);
  if (!v) return std::unexpected(std::move(v.error()));
  // `real_array` succeeds only with exactly the number of elements asked for, so both indexes
  // exist.
  return Point{(*v)[0], (*v)[1]};
}

Result<Rect> rect(const Value& value) {
  auto v = real_array(value, 4);
  if (!v) return std::unexpected(std::move(v.error()));
  return Rect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
}

Result<std::vector<std::uint32_t>> uid_list(const Value& value) {
  // The element type is spelled out because it can't be deduced from a plain function; once it is
  // given, `u32` converts to the std::function that `list` takes.
  return list<std::uint32_t>(value, u32);
}

Result<std::vector<std::uint64_t>> usize_list(const Value& value) {
  return list<std::uint64_t>(value, usize);
}

Result<std::size_t> variant_index(const Value& value, std::span<const std::string_view> names) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "variant identifier"));
  const auto& given = value.get_ref<const std::string&>();
  // The comparison is exact, case included, and the index returned is only meaningful against the
  // same `names`, so reordering a caller's table changes what its codes stand for.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == given) return i;
  return std::unexpected(unknown_variant(given, names));
}

std::optional<std::string> read_fields(const Value& object, std::string_view expected,
                                       std::span<Field> fields) {
  if (!object.is_object()) return invalid_type(object, expected);
  // Runs parallel to `fields`: seen[i] belongs to fields[i].
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, member] : object.items()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name != key) continue;
      // Set by the key's presence, whatever the value: a required member that is null counts as
      // present, and its reader decides whether null will do.
      seen[i] = true;
      if (auto error = fields[i].read(member)) return error;
      // A key goes to the first field of that name only, so names in `fields` must be unique; a
      // required second one would be reported missing.
      break;
    }
  }
  // Absence is looked for only after every present member has been read, so a bad value is
  // reported ahead of a missing field, even one declared earlier.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].required && !seen[i]) return missing_field(fields[i].name);
  return std::nullopt;
}

}  // namespace velmo::markup::de
