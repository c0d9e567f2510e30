/*
 * Decodes, checks, writes and trims UTF-8. One strict decoder, next_code_point, serves validity,
 * replacement decoding and trimming, so they agree on what is malformed. It leaves the position
 * alone on failure, and its callers decide whether to stop or to step over one byte.
 */
#include "velmo/text/utf8.h"

namespace velmo::text {

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length;
  char32_t c;
  // The smallest value that needs this length. Anything below it is an overlong form: C0 AF
  // decodes to 0x2F, under the 0x80 of a two-byte form.
  char32_t min;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, min = 0x10000;
  } else {
    // Continuation bytes (80 to BF) and F8 to FF cannot start a character.
    return std::nullopt;
  }
  // Must come before the loop, which reads the following bytes without a bounds check of its own.
  if (pos + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  pos += length;
  return c;
}

char32_t next_code_point_or_replacement(std::string_view text, std::size_t& pos) {
  if (auto c = next_code_point(text, pos)) return *c;
  ++pos;
  return 0xFFFD;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For U+20AC the three bytes are E2, 82 and AC: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size())
    if (!next_code_point(text, pos)) return false;
  return true;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

namespace {

// Length in bytes of the white space at the start of the text.
std::size_t leading_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const auto c = next_code_point(text, next);
    if (!c || !is_unicode_white_space(*c)) break;
    pos = next;
  }
  return pos;
}

// Byte position where the white space at the end of the text begins.
std::size_t trailing_white_space_start(std::string_view text) {
  // The end of the last character that is not white space so far. For "a b  " it finishes at 3;
  // for white space alone it stays 0.
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const auto c = next_code_point(text, next);
    // A malformed byte counts as content and is stepped over alone, so the scan goes on behind it.
    if (!c) next = pos + 1;
    if (!c || !is_unicode_white_space(*c)) end = next;
    pos = next;
  }
  return end;
}

}  // namespace

// The result is a view into the caller's bytes and lives no longer than they do.
std::string_view trim_unicode_white_space(std::string_view text) {
  const std::size_t start = leading_white_space(text);
  text.remove_prefix(start);
  return text.substr(0, trailing_white_space_start(text));
}

}  // namespace velmo::text
