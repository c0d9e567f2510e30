#include "velmo/pdf/utf16.h"

#include "velmo/pdf/pdfium/pdfium_text.h"

namespace velmo::pdf {

void append_utf8(std::string& out, char32_t c) { pdfium::append_utf8(out, c); }

std::string utf16_to_string(std::span<const std::uint16_t> units) {
  return pdfium::utf16_to_utf8({reinterpret_cast<const char16_t*>(units.data()), units.size()});
}

std::span<const std::uint16_t> until_nul(std::span<const std::uint16_t> units) {
  for (std::size_t i = 0; i < units.size(); ++i)
    if (units[i] == 0) return units.first(i);
  return units;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// Decodes the UTF-8 character starting at `at` (valid UTF-8 assumed: the text
// came from utf16_to_string) and gives its length.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t& length) {
  auto b = static_cast<unsigned char>(text[at]);
  length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (at + length > text.size()) {
    length = 1;
    return b;
  }
  char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return c;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0, length = 0;
  while (begin < text.size() && is_white_space(decode_at(text, begin, length))) begin += length;
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(decode_at(text, start, length))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace velmo::pdf
