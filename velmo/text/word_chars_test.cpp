/*
 * Checks which characters count as letters or digits, and that the word count leaves out pieces
 * holding neither.
 */
#include "velmo/text/word_chars.h"

#include <gtest/gtest.h>

namespace velmo::text {
namespace {

TEST(WordChars, LettersAndDigitsOfEveryScript) {
  // Roman numeral one and superscript two are in the list because number characters beyond the
  // decimal digits count too.
  for (char32_t c : {U'a', U'Z', U'7', U'\u00e9', U'\u0416', U'\u05d0', U'\u4e2d', U'\u0661', U'\u2160', U'\u00b2'})
    EXPECT_TRUE(is_letter_or_digit(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : {U'-', U',', U' ', U'\u2014', U'\u00a9', U'\u20ac', U'\ufffd', U'\U0001f600'})
    EXPECT_FALSE(is_letter_or_digit(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(WordChars, PiecesWithoutLetterOrDigitAreNoWords) {
  // Only white space splits pieces: "A-1" stays one word, while "," and "--" count for nothing,
  // which leaves 2.
  struct Case {
    const char* text;
    std::size_t words;
  } cases[] = {
      {"A-1 , 42 --", 2},
      {"", 0},
      {" \t\n ", 0},
      {"one\u00a0two\u3000three", 3},
      {"\u00a9 2026 Velmo", 2},
      {"\xff\xfe", 0},         // malformed bytes read as U+FFFD
      {"Stra\u00dfe \u2014 caf\u00e9", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(count_words(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace velmo::text
