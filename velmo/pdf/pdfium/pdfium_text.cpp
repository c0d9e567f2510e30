/*
 * Converts between UTF-8 and the UTF-16 that PDFium's text calls use, and reads a stretch of page
 * text through that conversion. Malformed UTF-16 doesn't fail: each surrogate without its partner
 * becomes U+FFFD.
 */
#include "velmo/pdf/pdfium/pdfium_text.h"

#include <cstdint>

#include "velmo/text/utf8.h"

namespace velmo::pdfium {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // U+1F600 leaves 0xF600, whose upper bits (0x3D) give D83D and lower ten (0x200) give DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      velmo::text::append_utf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      velmo::text::append_utf8(out, kReplacement);
    } else {
      velmo::text::append_utf8(out, unit);
    }
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // The loop has no step of its own; the decoding call moves pos forward.
  for (std::size_t pos = 0; pos < text.size();) append_utf16(out, velmo::text::next_code_point_or_replacement(text, pos));
  return out;
}

namespace detail {
// Without a zero, find returns npos and the whole view is kept.
std::u16string_view until_zero(std::u16string_view units) { return units.substr(0, units.find(u'\0')); }
}  // namespace detail

std::string text_page_range(const Pdfium& pdf, FPDF_TEXTPAGE text_page, int start, int count) {
  if (count <= 0) return {};
  std::u16string buffer(static_cast<std::size_t>(count) + 1, u'\0');
  const int written =
      pdf->FPDFText_GetText(text_page, start, count, reinterpret_cast<unsigned short*>(buffer.data()));
  // PDFium's count includes the closing zero: 15 written means 14 kept. A result of 0 would give
  // -1, so it is clamped to empty.
  const int kept = std::clamp(written - 1, 0, count + 1);
  buffer.resize(static_cast<std::size_t>(kept));
  return utf16_to_utf8(buffer);
}

}  // namespace velmo::pdfium
