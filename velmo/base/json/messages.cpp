/*
 * Composes the JSON readers' failure texts from a found value, a count or a name. describe puts
 * the found value into words, and invalid_type and invalid_value set those words before the
 * expectation. The functions keep no state and judge nothing: the caller decides which failure
 * applies and passes the expectation as finished text.
 */
#include "velmo/base/json/messages.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace velmo::json {

namespace {

// A real as messages quote it: every digit written out, never an exponent,
// and ".0" on whole values ("1.0", "1000.0", "-0.0").
std::string quoted_real(double value) {
  // Settled before to_chars, whose "inf" and "nan" have no point and would get ".0" added below.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[400];  // the longest fixed form of a double has 309 digits
  // `ec` is left unread because the buffer holds tiny values too: 5e-324 takes 326 characters in
  // fixed form.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, end);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// A text as messages quote it: in double quotes with quotes, backslashes and
// control characters escaped.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string describe(const JsonValue& value) {
  using Type = JsonValue::Type;
  // Each accessor is dereferenced without a test because type() has just named the kind held. A
  // new Type needs a case here, or it is described as plain "value".
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return fmt::format("boolean `{}`", *value.as_boolean());
    case Type::unsigned_integer: return fmt::format("integer `{}`", *value.as_unsigned());
    case Type::negative_integer: return fmt::format("integer `{}`", *value.as_negative());
    // The digits are kept as text, so a number of any length is quoted in full.
    case Type::big_integer: return fmt::format("integer `{}`", value.as_big_integer()->digits);
    case Type::real: return fmt::format("floating point `{}`", quoted_real(*value.as_real()));
    case Type::string: return "string " + quoted_text(*value.as_string());
    case Type::array: return "sequence";
    case Type::object: return "map";
  }
  return "value";
}

std::string invalid_type(const JsonValue& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

std::string invalid_value(const JsonValue& found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(found), expected);
}

std::string invalid_length(std::size_t given, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", given, expected);
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

std::string duplicate_field(std::string_view name) {
  return fmt::format("duplicate field `{}`", name);
}

std::string unknown_variant(std::string_view given, std::span<const std::string_view> accepted) {
  std::string names;
  // With no names there is nothing to list after "expected", so this case has its own ending and
  // returns early.
  if (accepted.empty()) {
    return fmt::format("unknown variant `{}`, there are no variants", given);
  } else if (accepted.size() == 1) {
    names = fmt::format("`{}`", accepted[0]);
  } else if (accepted.size() == 2) {
    names = fmt::format("`{}` or `{}`", accepted[0], accepted[1]);
  } else {
    names = "one of ";
    for (std::size_t i = 0; i < accepted.size(); ++i) {
      if (i > 0) names += ", ";
      names += fmt::format("`{}`", accepted[i]);
    }
  }
  return fmt::format("unknown variant `{}`, expected {}", given, names);
}

std::string array_of_length(std::size_t length) {
  return fmt::format("an array of length {}", length);
}

std::string elements_in_sequence(std::size_t count) {
  // Only exactly 1 takes the singular; 0 gives "0 elements in sequence".
  return count == 1 ? "1 element in sequence" : fmt::format("{} elements in sequence", count);
}

}  // namespace velmo::json
