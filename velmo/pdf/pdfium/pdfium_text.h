// Text across the PDFium boundary. PDFium speaks UTF-16LE (FPDF_WIDESTRING in,
// FPDF_WCHAR buffers out); we keep UTF-8 everywhere else.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::pdfium {

// UTF-16 to UTF-8; a valid surrogate pair is one character, an unpaired
// surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// UTF-8 to UTF-16; each invalid byte sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// A text as an FPDF_WIDESTRING argument: UTF-16 with its terminating zero,
// alive as long as this object.
class WideString {
 public:
  explicit WideString(std::string_view utf8) : text_(utf8_to_utf16(utf8)) {}
  FPDF_WIDESTRING get() const { return reinterpret_cast<FPDF_WIDESTRING>(text_.c_str()); }

 private:
  std::u16string text_;
};

namespace detail {
std::u16string_view until_zero(std::u16string_view units);
}

// Reads a PDFium text getter that measures in bytes of UTF-16 with its
// terminator (FPDF_GetMetaText, FPDFAnnot_GetStringValue, FPDFBookmark_GetTitle
// and their kind). `getter(buffer, buflen)` wraps the call; it is asked first
// with no buffer for the size, then with a zero-filled buffer of that size
// (rounded down to whole units). Under 3 bytes is the empty text; the text
// ends at the first zero unit.
template <class Getter>
std::string get_text(Getter&& getter) {
  const unsigned long size = getter(static_cast<FPDF_WCHAR*>(nullptr), 0ul);
  if (size < 3) return {};
  std::u16string buffer(size / 2, u'\0');
  getter(reinterpret_cast<FPDF_WCHAR*>(buffer.data()), static_cast<unsigned long>(buffer.size() * 2));
  return utf16_to_utf8(detail::until_zero(buffer));
}

// The same for getters that measure in UTF-16 units rather than bytes
// (FPDFLink_GetURL, FPDFText_GetBoundedText): `getter(buffer, units)`.
template <class Getter>
std::string get_text_units(Getter&& getter) {
  const int units = getter(static_cast<FPDF_WCHAR*>(nullptr), 0);
  if (units <= 0) return {};
  std::u16string buffer(static_cast<std::size_t>(units) + 1, u'\0');
  const int written = getter(reinterpret_cast<FPDF_WCHAR*>(buffer.data()), units + 1);
  buffer.resize(static_cast<std::size_t>(std::clamp(written, 0, units + 1)));
  return utf16_to_utf8(detail::until_zero(buffer));
}

// The same for getters of byte strings with a terminator (FPDFAction_GetURIPath,
// FPDFFont_GetBaseFontName): `getter(buffer, buflen)`, bytes kept as they are.
template <class Getter>
std::string get_byte_text(Getter&& getter) {
  const auto size = getter(static_cast<char*>(nullptr), 0);
  if (size <= 1) return {};
  std::string buffer(static_cast<std::size_t>(size), '\0');
  getter(buffer.data(), size);
  buffer.resize(buffer.find('\0') == std::string::npos ? buffer.size() : buffer.find('\0'));
  return buffer;
}

// `count` characters of a text page from `start` (FPDFText_GetText), decoded.
// A count of 0 or less is the empty text.
std::string text_page_range(const Pdfium& pdf, FPDF_TEXTPAGE text_page, int start, int count);

}  // namespace velmo::pdfium
