#include "velmo/pdf/pdfium/pdfium_text.h"

#include <gtest/gtest.h>

namespace velmo::pdfium {
namespace {

TEST(PdfiumText, Utf16DecodesPairsAndReplacesLoneSurrogates) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  const Case cases[] = {
      {u"", ""},
      {u"Plan A-101", "Plan A-101"},
      {u"Grüße 漢字", "Grüße 漢字"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string{char16_t(0xD83D)}, "\xEF\xBF\xBD"},                      // high surrogate at the end
      {std::u16string{char16_t(0xDE00), u'a'}, "\xEF\xBF\xBD" "a"},            // low surrogate first
      {std::u16string{char16_t(0xD83D), u'x', char16_t(0xD83D)}, "\xEF\xBF\xBDx\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_to_utf8(c.in), c.out);
}

TEST(PdfiumText, Utf8EncodesAndReplacesInvalidBytes) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  const Case cases[] = {
      {"", u""},
      {"Grüße 漢字 \xF0\x9F\x98\x80", u"Grüße 漢字 \U0001F600"},
      {"a\xFFz", u"a\uFFFDz"},                   // not a lead byte
      {"\xC3", u"\uFFFD"},                       // cut short at the end
      {"\xE6\xBC" "b", u"\uFFFD\uFFFDb"},        // cut short before a new character
      {"\xC0\xAF", u"\uFFFD\uFFFD"},             // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},   // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_to_utf16(c.in), c.out) << c.in;
}

TEST(PdfiumText, GettersFollowTheTwoCallProtocol) {
  // A stand-in for a PDFium getter measuring bytes of UTF-16 with terminator.
  const std::u16string stored(u"Ab\0cd", 5);  // text after a zero unit is not part of it
  int calls = 0;
  const auto getter = [&](FPDF_WCHAR* buffer, unsigned long size) -> unsigned long {
    ++calls;
    const unsigned long needed = (stored.size() + 1) * 2;
    if (buffer && size >= needed) std::copy(stored.begin(), stored.end(), reinterpret_cast<char16_t*>(buffer));
    return needed;
  };
  EXPECT_EQ(get_text(getter), "Ab");
  EXPECT_EQ(calls, 2);

  // Two bytes are the terminator alone: no second call.
  calls = 0;
  EXPECT_EQ(get_text([&](FPDF_WCHAR*, unsigned long) -> unsigned long { return ++calls, 2; }), "");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace velmo::pdfium
