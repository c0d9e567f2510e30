/*
 * Pins the shape rules with tables of words and their verdicts, then the page flag with generated
 * word lists. The tables go through word_verdict and name the failing word; the lists go through
 * hard_to_read and clean_ocr_words, where only the mix of words matters.
 */
#include "ostrane/ocr/word_plausibility.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrane::ocr {
namespace {

struct Case {
  const char* text;
  bool plausible;
};

TEST(WordPlausibility, JudgesWordsByTheirShape) {
  const Case cases[] = {
      {"Hello,", true},   {"(see", true},     {"rhythm", true},    {"USA", true},      {"AT&T", true},
      {"A-level", true},  {"and/or", true},   {"a", true},         {"B", true},        {"I", true},
      {"0", true},        {"-5", true},       {"$100", true},      {"100%", true},     {"3.14", true},
      {"1,000", true},    {"10:30", true},    {"1990s", true},     {"10am", true},     {"10AM", true},
      {"B52", true},      {"naïve", true},    {"École", true},     {"21st", true},     {"A4", true},
      {"café", true},     {"Straße", true},   {"tsk", false},      {"crwth", false},   {"Mr", false},
      {"PDFs", false},    {"McDonald", false}, {"iPhone", false},  {"b", false},       {"l", false},
      {"x", false},       {"10Am", false},    {"a4", false},       {"3d", false},      {"e.g.", false},
      {"U.S.A.", false},  {"+5", false},      {"a+b", false},      {"don't", false},   {"e-mail", false},
      {"“Quoted”", true}, {"snake_case", false},
  };
  for (const Case& c : cases) {
    const auto verdict = word_verdict(c.text);
    // ASSERT rather than EXPECT, as dereferencing an empty optional below would be undefined.
    ASSERT_TRUE(verdict.has_value()) << c.text;
    EXPECT_EQ(*verdict, c.plausible) << c.text;
  }
}

TEST(WordPlausibility, WordsWithoutLetterOrDigitAreNotCounted) {
  // EXPECT_FALSE checks that the optional is empty; one holding false would fail.
  for (const char* text : {"", "   ", "(", "...", "***", "\u2014", "\"'"}) EXPECT_FALSE(word_verdict(text)) << text;
}

TEST(WordPlausibility, EmailAddresses) {
  const Case cases[] = {
      {"jane@example.com", true}, {"@example.com", true},     {"jane@example", false},
      {"jane_doe@example.com", false}, {"jane+tag@example.com", false}, {"jane@", false},
  };
  // Comparing whole optionals makes a word that is not counted fail, instead of passing for an
  // implausible one.
  for (const Case& c : cases) EXPECT_EQ(word_verdict(c.text), std::optional<bool>(c.plausible)) << c.text;
}

// "word" passes by its vowel, "xzq" is counted but has none, and the dash has no letter or digit,
// so the three amounts set exactly what hard_to_read counts.
OcrWords words_of(int plausible, int not_plausible, int uncounted = 0) {
  OcrWords words;
  for (int i = 0; i < plausible; ++i) words.push_back({"word", {}});
  for (int i = 0; i < not_plausible; ++i) words.push_back({"xzq", {}});
  for (int i = 0; i < uncounted; ++i) words.push_back({"—", {}});
  return words;
}

TEST(WordPlausibility, HardToReadBelowEightyFivePercentOfTwentyOrMore) {
  EXPECT_FALSE(hard_to_read(words_of(0, 19)));
  EXPECT_FALSE(hard_to_read(words_of(0, 19, 30)));  // uncounted words do not make up the twenty
  EXPECT_FALSE(hard_to_read(words_of(17, 3)));      // exactly 85 %
  // 16 of 20 is 80 %, the first whole count under the needed 17.
  EXPECT_TRUE(hard_to_read(words_of(16, 4)));
  EXPECT_EQ(clean_ocr_words(words_of(2, 1, 1)), (std::vector<bool>{true, true, false}));
}

}  // namespace
}  // namespace ostrane::ocr
