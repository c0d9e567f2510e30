/*
 * Turns nlohmann trees into compact text, and parsed values into such trees. Both `write_json`
 * overloads hand an empty string to one recursive template, which appends every piece to that same
 * string, so nested values need no texts of their own to be joined. Strings, integers and reals
 * are written directly; nlohmann's serialiser is the fallback for ill-formed UTF-8 and for value
 * kinds without a case. `append_json_string` is also callable from outside, so that text written
 * without a tree is escaped alike.
 */
#include "velmo/base/json/write.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>

#include "velmo/base/json/number_format.h"
#include "velmo/base/json/text_writer.h"
#include "velmo/text/utf8.h"

namespace velmo::json {

namespace {

std::string real_text(double value, WholeReals whole) {
  // A bare whole real is written as an integer, and an integer has no
  // negative zero: "-0" would read back as 0 and write differently.
  if (whole == WholeReals::bare && value == 0) value = 0;
  std::string text = format_double(value);  // "null" when not finite
  // A text with '.', 'e' or 'n' is left alone: 0.5, 1e+21 and null (the n) stay as they are, while
  // 612 becomes 612.0.
  if (whole == WholeReals::with_point && text.find_first_of(".en") == std::string::npos) {
    text += ".0";
  }
  return text;
}

// One quote, backslash or control character as nlohmann escapes it.
void append_escape(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      out += "\\u00";
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 0xF];
  }
}

// nlohmann's escaping of a well-formed text, written straight into `out`:
// quotes, backslashes and control characters escaped, the runs between them
// appended whole. A value and a serialiser made for every string and number
// cost more than the rest of a long list's writing.
void append_escaped(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // Without the cast, bytes from 0x80 would be negative where char is signed and be escaped as
    // control characters, breaking UTF-8 sequences.
    if (static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\') continue;
    // For a"b the quote at 1 flushes a, its escape follows and `run` moves to 2; the append after
    // the loop writes b.
    out.append(text.data() + run, at - run);
    append_escape(out, c);
    run = at + 1;
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  // Twenty characters are the most a 64-bit integer takes, sign included, so `to_chars` cannot run
  // out of room.
  char digits[24];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
  out.append(digits, written.ptr);
}

template <typename Json>
void append(std::string& out, const Json& value, WholeReals whole) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      // Members come in the tree's own order: as inserted for `ordered_json`, sorted by name for
      // `json`.
      for (const auto& [name, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, name);
        out += ':';
        append(out, member, whole);
      }
      out += '}';
      break;
    }
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        append(out, item, whole);
      }
      out += ']';
      break;
    }
    case nlohmann::json::value_t::number_float:
      if (whole == WholeReals::bare) {
        double real = value.template get<double>();
        if (real == 0) real = 0;  // no negative zero: see real_text
        append_double(out, real);
      } else {
        // This form needs a string of its own, to look for a point before adding one.
        out += real_text(value.template get<double>(), whole);
      }
      break;
    case nlohmann::json::value_t::string:
      append_json_string(out, value.template get_ref<const typename Json::string_t&>());
      break;
    case nlohmann::json::value_t::number_integer:
      append_integer(out, value.template get<std::int64_t>());
      break;
    case nlohmann::json::value_t::number_unsigned:
      append_integer(out, value.template get<std::uint64_t>());
      break;
    case nlohmann::json::value_t::boolean:
      out += value.template get<bool>() ? "true" : "false";
      break;
    case nlohmann::json::value_t::null:
      out += "null";
      break;
    default:
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  // Most texts are ASCII, well-formed without decoding a code point.
  const bool ascii = std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || velmo::text::is_valid_utf8(text)) {
    append_escaped(out, text);
    return;
  }
  // nlohmann's escaping, with ill-formed UTF-8 replaced rather than thrown.
  out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string write_json(const nlohmann::ordered_json& value, WholeReals whole) {
  std::string out;
  append(out, value, whole);
  return out;
}

std::string write_json(const nlohmann::json& value, WholeReals whole) {
  std::string out;
  append(out, value, whole);
  return out;
}

double json_f32(float value) {
  if (!std::isfinite(value)) return std::numeric_limits<double>::quiet_NaN();
  std::string text = format_float(value);
  double nearest = 0;
  // `from_chars` ignores the locale, so the point is read as a point everywhere.
  std::from_chars(text.data(), text.data() + text.size(), nearest);
  return nearest;
}

nlohmann::ordered_json to_ordered_json(const JsonValue& value) {
  using Type = JsonValue::Type;
  switch (value.type()) {
    case Type::null: return nullptr;
    case Type::boolean: return *value.as_boolean();
    case Type::unsigned_integer: return *value.as_unsigned();
    case Type::negative_integer: return *value.as_negative();
    // The digits are given up here: 18446744073709551617 goes on as the double 2^64, its last
    // digit lost.
    case Type::big_integer: return value.as_big_integer()->approx;
    case Type::real: return *value.as_real();
    case Type::string: return *value.as_string();
    case Type::array: {
      // Made an array first, so that one without items is written [] and not null.
      nlohmann::ordered_json items = nlohmann::ordered_json::array();
      for (const JsonValue& item : *value.as_array()) items.push_back(to_ordered_json(item));
      return items;
    }
    case Type::object: {
      nlohmann::ordered_json members = nlohmann::ordered_json::object();
      for (const Member& member : *value.as_object()) {
        // A repeated name overwrites the earlier value but keeps its place: a:1, b:2, a:3 becomes
        // a:3, b:2, whereas `JsonValue::find` returns the first.
        members[member.name] = to_ordered_json(member.value);
      }
      return members;
    }
  }
  return nullptr;
}

}  // namespace velmo::json
