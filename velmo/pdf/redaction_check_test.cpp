/*
 * Tests the text helpers and file scans behind the redaction check, along with the hyphen joining
 * used when page text is read. The scan tests build small PDFs in memory with pdf_from_objects,
 * whose objects are numbered from 1 in list order; references such as "5 0 R" depend on that
 * order. The expected counts then follow from which objects hold or draw the text.
 */
#include "velmo/pdf/redaction_check.h"

#include <gtest/gtest.h>

#include "velmo/pdf/object_scan.h"
#include "velmo/save/save_test_support.h"

namespace velmo::pdf {
namespace {

using namespace testing;

// The span borrows the string's bytes, so a temporary may be passed only within the expression
// that uses the span.
std::span<const std::uint8_t> span_of(const std::string& s) {
  return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(CompactText, LeavesOutEveryWhiteSpaceAndKeepsTheRest) {
  // The no-break, em and ideographic spaces go as well as the ASCII ones, while the control
  // character \x01 is no white space and stays.
  EXPECT_EQ(compact_text("a b\tc\nd\u00a0e\u2003f\u3000g\x01h"), "abcdefg\x01h");
  EXPECT_EQ(compact_text("Case Stays"), "CaseStays");
  EXPECT_EQ(count_occurrences("aaaa", "aa"), 2u);
  EXPECT_EQ(count_occurrences("abc", ""), 0u);
}

TEST(SearchForms, ShortTextsGetNoneAndOthersGetFour) {
  // The second text is long enough as written but has a single character once its spaces are
  // trimmed, so length is judged after normalising.
  EXPECT_TRUE(search_forms({"ab", "  x  "}).empty());
  auto forms = search_forms({"  Oak   Lane "});
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].normalised, "Oak Lane");
  EXPECT_EQ(forms[0].compact_lower, "oaklane");
  EXPECT_EQ(forms[0].hex_normalised, hex_string("Oak Lane"));
  // This form drops the space but keeps the case: 4c is the capital L that compact_lower turns
  // into a small one.
  EXPECT_EQ(forms[0].hex_compact, "4f616b4c616e65");
}

TEST(ObjectScan, FindsLiteralAndHexFormsAndSkipsFontPrograms) {
  // Object 4: the page; 5: its content with the word as a hex string; 6: an
  // annotation whose Contents hold it literally; 7: a font program holding it.
  const std::string pdf = pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 5 0 R /Annots [6 0 R] >>",
      stream_object("", "BT /F1 12 Tf 72 700 Td <486F6C6C6F7762726F6F6B> Tj ET"),
      "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (a note on HOLLOW brook) >>",
      stream_object("/Length1 20", "Hollowbrook glyphs"),
  });
  auto found = count_objects_with(span_of(pdf), search_forms({"Hollowbrook"}));
  ASSERT_TRUE(found) << found.error();
  // Objects 5 and 6 count, the annotation despite its different case and inner space. Object 7
  // holds the word too, but its /Length1 entry marks it as a font program.
  EXPECT_EQ(*found, 2u);
  EXPECT_EQ(count_objects_with(span_of(pdf), search_forms({"Nowhere"})).value(), 0u);
  // Unreadable input has to give an error rather than a count of 0, which would look like a file
  // without the text.
  auto broken = count_objects_with(span_of(std::string("not a pdf")), search_forms({"Hollowbrook"}));
  EXPECT_FALSE(broken);
}

}  // namespace
}  // namespace velmo::pdf

#include "velmo/pdf/hyphen_join.h"

namespace velmo::pdf {
namespace {

using namespace testing;

TEST(JoinHyphenatedLines, ClosesOnlyABreakBetweenLettersAcrossALine) {
  EXPECT_EQ(join_hyphenated_lines("Lorem Maece-\r\nnas ipsum"), "Lorem Maecenas ipsum");
  // Spaces on either side of the line break disappear together with the hyphen.
  EXPECT_EQ(join_hyphenated_lines("Maece- \n nas"), "Maecenas");
  EXPECT_EQ(join_hyphenated_lines("well- known"), "well- known");     // no line break
  EXPECT_EQ(join_hyphenated_lines("2020-\n2021"), "2020-\n2021");     // digits
  EXPECT_EQ(join_hyphenated_lines("end-\n"), "end-\n");
  EXPECT_EQ(join_hyphenated_lines("Maece\u00ad\nnas"), "Maecenas");  // a soft hyphen
  EXPECT_EQ(join_hyphenated_lines("Maece\x02nas"), "Maecenas");      // PDFium's line-end hyphen
  // The literal is split because "\x0234" would be read as a single hex escape. Between digits the
  // mark is kept, as an ordinary hyphen is.
  EXPECT_EQ(join_hyphenated_lines("12\x02" "34"), "12\x02" "34");
}

// A form or pattern that shows text and that nothing on the page draws any
// more is counted; one still drawn, or one without text, is not.
TEST(UndrawnText, ResourcesShowingTextThatNothingDrawsAreCounted) {
  struct Case {
    const char* name;
    std::string content;
    std::uint64_t undrawn;
  };
  // P1 and Fm2 show text, Fm1 only fills a rectangle. Leaving out the pattern gives 1; drawing
  // none of the three gives 2.
  const std::vector<Case> cases{
      {"both drawn", "/Pattern cs /P1 scn 0 0 50 50 re f /Fm1 Do /Fm2 Do", 0},
      {"pattern left", "/Fm1 Do /Fm2 Do", 1},
      {"all left", "0 0 50 50 re f", 2},  // the form without text does not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = pdf_from_objects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 5 0 R /Resources << /Pattern << /P1 6 0 R >> "
        "/XObject << /Fm1 7 0 R /Fm2 8 0 R >> >> >>",
        stream_object("", c.content),
        stream_object("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 20] /XStep 100 /YStep 20 "
                      "/Resources << /Font << /F1 3 0 R >> >>",
                      "BT /F1 10 Tf 2 5 Td (KRYPTONITE) Tj ET"),
        stream_object("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f"),
        stream_object("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F1 3 0 R >> >>",
                      "BT /F1 10 Tf (Hidden) Tj ET"),
    });
    // The set holds zero-based page indexes, so {0} names the sole page.
    auto found = count_undrawn_text_on(span_of(pdf), {0});
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, c.undrawn);
  }
}

}  // namespace
}  // namespace velmo::pdf
