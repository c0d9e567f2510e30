#include "velmo/base/json/write.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "velmo/base/json/number_format.h"

namespace velmo::json {

namespace {

std::string real_text(double value, WholeReals whole) {
  // A bare whole real is written as an integer, and an integer has no
  // negative zero: "-0" would read back as 0 and write differently.
  if (whole == WholeReals::bare && value == 0) value = 0;
  std::string text = format_double(value);  // "null" when not finite
  if (whole == WholeReals::with_point && text.find_first_of(".en") == std::string::npos) {
    text += ".0";
  }
  return text;
}

template <typename Json>
void append_string(std::string& out, const typename Json::string_t& text) {
  // nlohmann's escaping, with ill-formed UTF-8 replaced rather than thrown.
  out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <typename Json>
void append(std::string& out, const Json& value, WholeReals whole) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [name, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        append_string<Json>(out, name);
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
      out += real_text(value.template get<double>(), whole);
      break;
    default:
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace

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
    case Type::big_integer: return value.as_big_integer()->approx;
    case Type::real: return *value.as_real();
    case Type::string: return *value.as_string();
    case Type::array: {
      nlohmann::ordered_json items = nlohmann::ordered_json::array();
      for (const JsonValue& item : *value.as_array()) items.push_back(to_ordered_json(item));
      return items;
    }
    case Type::object: {
      nlohmann::ordered_json members = nlohmann::ordered_json::object();
      for (const Member& member : *value.as_object()) {
        members[member.name] = to_ordered_json(member.value);
      }
      return members;
    }
  }
  return nullptr;
}

}  // namespace velmo::json
