/*
 * Pins the exact text the PDF object writer produces, so a change in how numbers, names, strings
 * or containers are formatted shows up as a failed comparison. Most tests are tables of inputs and
 * expected text: a value is built directly or by a helper such as pdf_number, then passed through
 * pdf_syntax. Dates are compared just as pdf_date returns them, and streams are also checked
 * inside the wrapper that write_indirect_object adds. The tests share no state.
 */
#include "velmo/markup/pdfobj/pdf_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmo::markup {
namespace {

struct SyntaxCase {
  PdfObject object;
  std::string_view text;
};

// PDF numbers have no exponent, infinity or NaN, so 1e-7f is spelled out and the last two become
// 0. 9e18 fits a signed 64-bit integer and is expected without a decimal point; 1e20 does not fit
// and is expected with one.
TEST(PdfObjectSyntax, EveryKindIsWrittenByteExact) {
  PdfDict two;
  two.set("A", 1);
  two.set("B", PdfString{"x"});
  PdfDict spaced;
  // Both characters are special in a name: # starts an escape and / starts the next name, so they
  // must come out as #23 and #2F.
  spaced.set("A B", pdf_name("#/"));
  const SyntaxCase cases[] = {
      {PdfNull{}, "null"},
      {true, "true"},
      {false, "false"},
      {std::int64_t{-42}, "-42"},
      {-0.0f, "0"},
      {0.5f, "0.5"},
      {100.0f, "100"},
      {1e-7f, "0.0000001"},
      {1e20f, "100000000000000000000.0"},
      {-1e20f, "-100000000000000000000.0"},
      {9e18f, "9000000000000000000"},
      {std::numeric_limits<float>::infinity(), "0"},
      {std::nanf(""), "0"},
      {pdf_name("A B"), "/A#20B"},
      {pdf_name("a#b/c"), "/a#23b#2Fc"},
      {pdf_name("Kept*+-.:@_09az"), "/Kept*+-.:@_09az"},
      {pdf_name(""), "/"},
      {pdf_name("\xE9"), "/#E9"},
      {PdfString{"a(b)c\\d\n\r\tx"}, "(a\\(b\\)c\\\\d\\n\\r\tx)"},
      {PdfString{""}, "()"},
      {PdfString{"", true}, "<>"},
      {PdfString{"\x01\xAB", true}, "<01AB>"},
      {PdfArray{}, "[]"},
      {PdfArray{0, 0, 612, 792}, "[0 0 612 792]"},
      {PdfDict{}, "<<>>"},
      {two, "<</A 1/B (x)>>"},
      {spaced, "<</A#20B /#23#2F>>"},
      {PdfRef{{12, 0}}, "12 0 R"},
      {PdfArray{PdfRef{{3, 1}}, PdfNull{}}, "[3 1 R null]"},
      // Reals read from a file keep their digits; anything but a plain
      // decimal is written as the app writes reals.
      {pdf_source_real("841.889763779528"), "841.889763779528"},
      {pdf_source_real("-.50"), "-.50"},
      {pdf_source_real("+5."), "+5."},
      {pdf_source_real("1e5"), "100000"},
      {pdf_source_real("1 0 R"), "1"},
      {pdf_source_real(""), "0"},
  };
  for (const SyntaxCase& c : cases) EXPECT_EQ(pdf_syntax(c.object), c.text) << c.text;
}

TEST(PdfObjectSyntax, StreamsGetTheirLengthInPlace) {
  PdfStream stream;
  stream.dict.set("Type", pdf_name("XObject"));
  // Disagrees with the three bytes of data below. The expected text has 3 in the same place
  // between Type and Subtype, so the writer must correct the value without moving the key.
  stream.dict.set("Length", 99);
  stream.dict.set("Subtype", pdf_name("Form"));
  stream.data = "q\nQ";
  EXPECT_EQ(pdf_syntax(stream), "<</Type /XObject/Length 3/Subtype /Form>>\nstream\nq\nQ\nendstream");
  // With no Length entry the writer has to add one, and empty data still stands between two line
  // breaks.
  PdfStream bare;
  EXPECT_EQ(pdf_syntax(bare), "<</Length 0>>\nstream\n\nendstream");

  // The x already in the string must survive, which shows that the object is appended.
  std::string out = "x";
  write_indirect_object(out, {7, 2}, stream);
  EXPECT_EQ(out, "x7 2 obj\n<</Type /XObject/Length 3/Subtype /Form>>\nstream\nq\nQ\nendstream\nendobj\n");
}

TEST(PdfObjectSyntax, NumbersBecomeIntegersOrSinglePrecisionReals) {
  struct Case {
    double value;
    bool integer;
    std::string_view text;
  };
  const Case cases[] = {
      {3.0, true, "3"},
      {-3.0, true, "-3"},
      {0.1, false, "0.1"},
      {-0.0, true, "0"},
      {0.5, false, "0.5"},
      {999999999999999.0, true, "999999999999999"},
      {1e15, false, "1000000000000000"},
      {-1e15, false, "-1000000000000000"},
      {std::nan(""), true, "0"},
      {std::numeric_limits<double>::infinity(), true, "0"},
      {612.25, false, "612.25"},
      {0.30000001192092896, false, "0.3"},
  };
  for (const Case& c : cases) {
    const PdfObject n = pdf_number(c.value);
    // The text cannot tell the two types apart: 1e15 is expected as a real yet has no decimal
    // point.
    EXPECT_EQ(n.get<std::int64_t>() != nullptr, c.integer) << c.text;
    EXPECT_EQ(pdf_syntax(n), c.text) << c.value;
  }
}

// A single non-ASCII character switches the whole string to UTF-16, so the plain letters of the
// third case take four hex digits too. U+1F600 lies above U+FFFF and becomes the pair D83D DE00.
TEST(PdfObjectSyntax, TextStringsAreLiteralAsciiOrUtf16Hex) {
  struct Case {
    std::string_view utf8;
    std::string_view text;
  };
  const Case cases[] = {
      {"", "()"},
      {"Plain (1)", "(Plain \\(1\\))"},
      {"Caf\xC3\xA9", "<FEFF00430061006600E9>"},
      {"a\xF0\x9F\x98\x80", "<FEFF0061D83DDE00>"},
      {"\xE2\x82\xAC 5", "<FEFF20AC00200035>"},
  };
  for (const Case& c : cases) EXPECT_EQ(pdf_syntax(pdf_text_string(c.utf8)), c.text) << c.text;
}

// An offset survives only with two-digit hours and minutes; +10 and +10:0 give a date without a
// zone.
TEST(PdfObjectSyntax, DatesKeepTheTimeZoneForm) {
  struct Case {
    std::string_view timestamp;
    std::string_view date;
  };
  const Case cases[] = {
      {"2024-05-01T09:30:00+10:00", "D:20240501093000+10'00'"},
      {"2024-05-01T09:30:00-05:30", "D:20240501093000-05'30'"},
      {"2024-05-01T09:30:00Z", "D:20240501093000Z"},
      {"2024-05-01T09:30:00", "D:20240501093000"},
      {"2024-05-01T09:30:00+10", "D:20240501093000"},
      {"2024-05-01T09:30:00+10:0", "D:20240501093000"},
      {"", "D:"},
      {"yesterday", "D:"},
  };
  for (const Case& c : cases) EXPECT_EQ(pdf_date(c.timestamp), c.date) << c.timestamp;
}

}  // namespace
}  // namespace velmo::markup
