/*
 * Checks the page-label conversions in both directions with tables of cases. The first test takes
 * label texts to ranges, to the dictionary's syntax and back to texts, so a range that looks right
 * but reads back wrong also fails. The others feed hand-made ranges to page_label_text, for styles
 * and starts that page_label_ranges does not produce.
 */
#include "velmo/markup/write/page_labels.h"

#include <gtest/gtest.h>

namespace velmo::markup {
namespace {

using Labels = std::vector<std::optional<std::string>>;

TEST(PageLabels, LabelsBecomeRangesAndTheirDictionary) {
  struct Case {
    Labels labels;
    std::vector<LabelRange> ranges;
    std::string_view dict;
  };
  const Case cases[] = {
      {{std::nullopt, std::nullopt, std::nullopt}, {{0, "D", "", 1}}, "<</Nums [0 <</S /D>>]>>"},
      {{"A-1", "A-2", "A-3", "B-1"},
       {{0, "D", "A-", 1}, {3, "D", "B-", 1}},
       "<</Nums [0 <</S /D/P (A-)>> 3 <</S /D/P (B-)>>]>>"},
      {{"i", "ii", "1", "2"},
       {{0, "", "i", 1}, {1, "", "ii", 1}, {2, "D", "", 1}},
       "<</Nums [0 <</P (i)>> 1 <</P (ii)>> 2 <</S /D>>]>>"},
      {{"Sheet 007"}, {{0, "", "Sheet 007", 1}}, "<</Nums [0 <</P (Sheet 007)>>]>>"},
      {{""}, {{0, "", "", 1}}, "<</Nums [0 <<>>]>>"},
      {{"S5", "S6", "X", "X"},
       {{0, "D", "S", 5}, {2, "", "X", 1}, {3, "", "X", 1}},
       "<</Nums [0 <</S /D/P (S)/St 5>> 2 <</P (X)>> 3 <</P (X)>>]>>"},
      {{"1234567890"}, {{0, "", "1234567890", 1}}, "<</Nums [0 <</P (1234567890)>>]>>"},
  };
  for (const Case& c : cases) {
    const auto ranges = page_label_ranges(c.labels);
    EXPECT_EQ(ranges, c.ranges) << c.dict;
    EXPECT_EQ(pdf_syntax(page_labels_dict(ranges)), c.dict);
    // A page without a text must read back as its one-based number, the default that
    // page_label_ranges filled in.
    for (std::uint32_t n = 0; n < c.labels.size(); ++n)
      EXPECT_EQ(page_label_text(ranges, n), c.labels[n].value_or(std::to_string(n + 1))) << c.dict;
  }
}

TEST(PageLabels, TextsOfEveryNumberStyle) {
  struct Case {
    LabelRange range;
    std::uint32_t page;
    std::optional<std::string> text;
  };
  // Page 1993 of a range from 0 is number 1994, so MCMXCIV. Roman zero is empty, and an unknown
  // style leaves the prefix alone.
  const Case cases[] = {
      {{2, "D", "P-", 1}, 1, std::nullopt},
      {{2, "D", "P-", 1}, 4, "P-3"},
      {{0, "R", "", 1}, 1993, "MCMXCIV"},
      {{0, "r", "", 0}, 0, ""},
      {{0, "r", "", 4}, 0, "iv"},
      {{0, "a", "", 1}, 0, "a"},
      {{0, "a", "", 26}, 0, "z"},
      {{0, "A", "", 27}, 0, "AA"},
      {{0, "a", "", 53}, 0, "aaa"},
      {{0, "a", "", 0}, 0, "a"},
      {{0, "x", "Q", 1}, 0, "Q"},
      {{0, "DD", "Q", 1}, 0, "Q"},
  };
  for (const Case& c : cases) EXPECT_EQ(page_label_text({c.range}, c.page), c.text) << c.range.style;
}

// The dictionary drops later duplicates after a stable sort, while the text lookup lets a later
// range with an equal start replace the earlier.
TEST(PageLabels, EqualStartsKeepTheFirstInTheDictionaryAndTheLastForTexts) {
  const std::vector<LabelRange> two{{0, "D", "A", 1}, {0, "D", "B", 1}};
  EXPECT_EQ(pdf_syntax(page_labels_dict(two)), "<</Nums [0 <</S /D/P (A)>>]>>");
  EXPECT_EQ(page_label_text(two, 0), "B1");
}

}  // namespace
}  // namespace velmo::markup
