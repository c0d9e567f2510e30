/*
 * Reads scalar JSON values into C++ types, or fails with a message that separates an integer out
 * of range (invalid value) from a wrong kind of value (invalid type). The integer readers try the
 * stored forms in turn: unsigned, negative, then integers too big for either. Callers supply the
 * bounds and the type name to show, so one function serves several widths.
 */
#include "velmo/base/json/read.h"

namespace velmo::json {

namespace {
// "-0" is an integer written without fraction or exponent: zero.
bool is_negative_zero(const JsonValue& value) {
  const std::int64_t* negative = value.as_negative();
  return negative && *negative == 0;
}
}  // namespace

std::expected<std::uint64_t, std::string> read_unsigned(const JsonValue& value, std::uint64_t max,
                                                        std::string_view expecting) {
  if (const std::uint64_t* number = value.as_unsigned()) {
    if (*number <= max) return *number;
    return std::unexpected(invalid_value(value, expecting));
  }
  // Negative zero is stored as a negative integer, so it must be accepted before the next line
  // refuses all remaining integers; -1 gets that far and is an invalid value.
  if (is_negative_zero(value)) return 0;
  if (value.is_integer()) return std::unexpected(invalid_value(value, expecting));
  return std::unexpected(invalid_type(value, expecting));
}

std::expected<std::int64_t, std::string> read_signed(const JsonValue& value, std::int64_t min,
                                                     std::int64_t max, std::string_view expecting) {
  if (const std::uint64_t* number = value.as_unsigned()) {
    // Comparing as unsigned avoids narrowing a number above the signed range. `max` must not be
    // negative, or the cast would turn it into a huge bound. For i32, 2147483648 exceeds
    // 2147483647 and fails.
    if (*number <= static_cast<std::uint64_t>(max)) return static_cast<std::int64_t>(*number);
    return std::unexpected(invalid_value(value, expecting));
  }
  if (const std::int64_t* number = value.as_negative()) {
    if (*number >= min) return *number;
    return std::unexpected(invalid_value(value, expecting));
  }
  // Only integers that fit neither 64-bit form are left here, such as -9223372036854775809.
  if (value.is_integer()) return std::unexpected(invalid_value(value, expecting));
  return std::unexpected(invalid_type(value, expecting));
}

std::expected<double, std::string> read_real(const JsonValue& value, std::string_view expecting) {
  using Type = JsonValue::Type;
  switch (value.type()) {
    case Type::unsigned_integer: return static_cast<double>(*value.as_unsigned());
    case Type::negative_integer:
      // An integer zero carries no sign, so casting it would lose the minus of `-0`.
      return is_negative_zero(value) ? -0.0 : static_cast<double>(*value.as_negative());
    case Type::big_integer: return value.as_big_integer()->approx;
    case Type::real: return *value.as_real();
    default: return std::unexpected(invalid_type(value, expecting));
  }
}

std::expected<bool, std::string> read_bool(const JsonValue& value) {
  if (const bool* flag = value.as_boolean()) return *flag;
  return std::unexpected(invalid_type(value, "a boolean"));
}

std::expected<std::string, std::string> read_string(const JsonValue& value) {
  if (const std::string* text = value.as_string()) return *text;
  return std::unexpected(invalid_type(value, "a string"));
}

std::expected<std::uint64_t, std::string> read_u64(const JsonValue& value) {
  return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}

}  // namespace velmo::json
