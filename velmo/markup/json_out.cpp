#include "velmo/markup/json_out.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "velmo/shell/json/number_format.h"

namespace velmo::markup {

namespace {

constexpr char hex[] = "0123456789abcdef";

bool needs_escape(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

// The escapes nlohmann's writer uses, so both writers give the same text.
void append_ascii_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t plain = 0;
  while (plain < text.size() && !needs_escape(text[plain])) ++plain;
  out.append(text.data(), plain);
  for (char c : text.substr(plain)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += hex[(c >> 4) & 0xF];
          out += hex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

void JsonOut::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  std::uint8_t& first = first_.back();
  if (!first) out_ += ',';
  first = 0;
}

JsonOut& JsonOut::begin_object() {
  separate();
  out_ += '{';
  first_.push_back(1);
  return *this;
}

JsonOut& JsonOut::end_object() {
  out_ += '}';
  first_.pop_back();
  return *this;
}

JsonOut& JsonOut::begin_array() {
  separate();
  out_ += '[';
  first_.push_back(1);
  return *this;
}

JsonOut& JsonOut::end_array() {
  out_ += ']';
  first_.pop_back();
  return *this;
}

JsonOut& JsonOut::key(std::string_view name) {
  separate();
  // Member names are the records' own, which need no escapes.
  out_ += '"';
  out_ += name;
  out_ += "\":";
  after_key_ = true;
  return *this;
}

JsonOut& JsonOut::value(double v) {
  separate();
  json::append_double(out_, v);
  return *this;
}

JsonOut& JsonOut::value(std::uint64_t v) {
  separate();
  char buffer[24];
  auto res = std::to_chars(buffer, buffer + sizeof buffer, v);
  out_.append(buffer, res.ptr);
  return *this;
}

JsonOut& JsonOut::value(bool v) {
  separate();
  out_ += v ? "true" : "false";
  return *this;
}

JsonOut& JsonOut::value(std::string_view text) {
  separate();
  if (is_ascii(text))
    append_ascii_string(out_, text);
  else  // UTF-8 passes through; ill-formed bytes become U+FFFD
    out_ += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return *this;
}

JsonOut& JsonOut::null() {
  separate();
  out_ += "null";
  return *this;
}

JsonOut& JsonOut::raw(std::string_view json) {
  separate();
  out_ += json;
  return *this;
}

}  // namespace velmo::markup
