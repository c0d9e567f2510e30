#include "velmo/markup/json_out.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

namespace velmo::markup {

namespace {

constexpr char hex[] = "0123456789abcdef";
// The longest shortest form of a double ("-2.2250738585072014e-308") fits.
constexpr std::size_t kNumberRoom = 32;

// Plain ASCII that goes out as it is.
bool is_plain(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII text with its escapes, as nlohmann's writer writes them, so both
// writers give the same text. `at` has room for six characters per one.
char* put_escaped(char* at, std::string_view text) {
  for (char c : text) {
    if (is_plain(c)) {
      *at++ = c;
      continue;
    }
    *at++ = '\\';
    switch (c) {
      case '"': *at++ = '"'; break;
      case '\\': *at++ = '\\'; break;
      case '\b': *at++ = 'b'; break;
      case '\f': *at++ = 'f'; break;
      case '\n': *at++ = 'n'; break;
      case '\r': *at++ = 'r'; break;
      case '\t': *at++ = 't'; break;
      default:
        *at++ = 'u';
        *at++ = '0';
        *at++ = '0';
        *at++ = hex[(c >> 4) & 0xF];
        *at++ = hex[c & 0xF];
    }
  }
  return at;
}

}  // namespace

JsonOut::JsonOut(std::string& out) : out_(out) { resume(); }

void JsonOut::grow(std::size_t n) {
  // Only the text written so far is carried over to a larger block.
  settle();
  const std::size_t used = out_.size();
  // The room the caller reserved first, then doubling: a multi-megabyte reply
  // is not copied over and over.
  const std::size_t size =
      out_.capacity() >= used + n ? out_.capacity() : std::max(2 * out_.capacity(), used + n + 4096);
  // The room's characters are written before the text is read.
  out_.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
  at_ = out_.data() + used;
  end_ = out_.data() + out_.size();
}

void JsonOut::settle() {
  if (at_ != end_) out_.resize(static_cast<std::size_t>(at_ - out_.data()));
  end_ = at_;
}

void JsonOut::resume() {
  at_ = end_ = out_.data() + out_.size();
}

JsonOut& JsonOut::key(std::string_view name) {
  char* at = room(name.size() + 3);
  // Member names are the records' own, which need no escapes.
  *at++ = '"';
  std::memcpy(at, name.data(), name.size());
  at += name.size();
  *at++ = '"';
  *at++ = ':';
  at_ = at;
  after_key_ = true;
  return *this;
}

JsonOut& JsonOut::value(double v) {
  char* at = room(kNumberRoom);
  if (v == 0) v = 0;  // no "-0", which reads back as the integer 0, as the shared writer does
  if (std::isfinite(v)) {
    at_ = std::to_chars(at, at + kNumberRoom, v).ptr;
  } else {
    std::memcpy(at, "null", 4);
    at_ = at + 4;
  }
  return done();
}

JsonOut& JsonOut::value_f32(float v) {
  char* at = room(kNumberRoom);
  if (v == 0) v = 0;
  if (std::isfinite(v)) {
    // to_chars on the float itself: widened to double it would print binary noise.
    at_ = std::to_chars(at, at + kNumberRoom, v).ptr;
  } else {
    std::memcpy(at, "null", 4);
    at_ = at + 4;
  }
  return done();
}

JsonOut& JsonOut::value(std::uint64_t v) {
  char* at = room(kNumberRoom);
  at_ = std::to_chars(at, at + kNumberRoom, v).ptr;
  return done();
}

JsonOut& JsonOut::value(bool v) {
  char* at = room(5);
  const std::string_view word = v ? "true" : "false";
  std::memcpy(at, word.data(), word.size());
  at_ = at + word.size();
  return done();
}

JsonOut& JsonOut::value(std::string_view text) {
  std::size_t plain = 0;
  while (plain < text.size() && is_plain(text[plain])) ++plain;
  if (plain == text.size()) {
    char* at = room(text.size() + 2);
    *at++ = '"';
    std::memcpy(at, text.data(), text.size());
    at += text.size();
    *at++ = '"';
    at_ = at;
    return done();
  }
  const std::string_view rest = text.substr(plain);
  if (!is_ascii(rest))  // UTF-8 passes through; ill-formed bytes become U+FFFD
    return raw(nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  char* at = room(plain + 6 * rest.size() + 2);
  *at++ = '"';
  std::memcpy(at, text.data(), plain);
  at = put_escaped(at + plain, rest);
  *at++ = '"';
  at_ = at;
  return done();
}

JsonOut& JsonOut::null() {
  char* at = room(4);
  std::memcpy(at, "null", 4);
  at_ = at + 4;
  return done();
}

JsonOut& JsonOut::raw(std::string_view json) {
  char* at = room(json.size());
  std::memcpy(at, json.data(), json.size());
  at_ = at + json.size();
  return done();
}

}  // namespace velmo::markup
