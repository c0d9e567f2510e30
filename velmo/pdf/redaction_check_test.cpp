#include "velmo/pdf/redaction_check.h"

#include <gtest/gtest.h>

#include "velmo/pdf/object_scan.h"
#include "velmo/save/save_test_support.h"

namespace velmo::pdf {
namespace {

using namespace testing;

std::span<const std::uint8_t> span_of(const std::string& s) {
  return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(CompactText, LeavesOutEveryWhiteSpaceAndKeepsTheRest) {
  EXPECT_EQ(compact_text("a b\tc\nd\u00a0e\u2003f\u3000g\x01h"), "abcdefg\x01h");
  EXPECT_EQ(compact_text("Case Stays"), "CaseStays");
  EXPECT_EQ(count_occurrences("aaaa", "aa"), 2u);
  EXPECT_EQ(count_occurrences("abc", ""), 0u);
}

TEST(SearchForms, ShortTextsGetNoneAndOthersGetFour) {
  EXPECT_TRUE(search_forms({"ab", "  x  "}).empty());
  auto forms = search_forms({"  Oak   Lane "});
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].normalised, "Oak Lane");
  EXPECT_EQ(forms[0].compact_lower, "oaklane");
  EXPECT_EQ(forms[0].hex_normalised, hex_string("Oak Lane"));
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
  EXPECT_EQ(*found, 2u);
  EXPECT_EQ(count_objects_with(span_of(pdf), search_forms({"Nowhere"})).value(), 0u);
  auto broken = count_objects_with(span_of(std::string("not a pdf")), search_forms({"Hollowbrook"}));
  EXPECT_FALSE(broken);
}

}  // namespace
}  // namespace velmo::pdf
