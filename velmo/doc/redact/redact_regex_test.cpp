/*
 * Pins down what users of the regex wrapper rely on: the exact messages, byte ranges in UTF-8
 * text, Unicode letter handling, progress past empty matches and the stop at the match limit.
 * Ranges count bytes, so a letter such as é takes two positions.
 */
#include "velmo/doc/redact/redact_regex.h"

#include <gtest/gtest.h>

namespace velmo::doc::redact {
namespace {

using Range = std::pair<std::size_t, std::size_t>;

TEST(RedactRegexError, GivesTheUsersMessages) {
  struct Case {
    std::string source;
    bool match_case;
    std::optional<std::string> message;
  };
  const std::string empty_match =
      "That expression matches nothing at all (an empty match), so there is nothing to mark.";
  // The ideographic space in the third case shows that blank means Unicode white space. The two
  // long sources are valid syntax and fail on size alone.
  const std::vector<Case> cases = {
      {"   ", false, "Type a regular expression."},
      {"", true, "Type a regular expression."},
      {"\u3000\t", false, "Type a regular expression."},
      {"a*", false, empty_match},
      {"^", true, empty_match},
      {"x|", false, empty_match},
      {"(", false, "Not a valid regular expression: missing closing parenthesis"},
      {"[a-", false, "Not a valid regular expression: missing terminating ] for character class"},
      {"a{2,1}", false, "Not a valid regular expression: numbers out of order in {} quantifier"},
      {"Abc", false, std::nullopt},
      {" Abc ", true, std::nullopt},  // used untrimmed
      {"\\bkm\\b", false, std::nullopt},
      {std::string(300'000, 'a'), false,
       "Not a valid regular expression: Compiled regex exceeds size limit of 1048576 bytes."},
      {"(?:" + std::string(70'000, 'x') + ")+", true,
       "Not a valid regular expression: Compiled regex exceeds size limit of 1048576 bytes."},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_regex_error(c.source, c.match_case), c.message) << c.source;
}

TEST(RedactRegex, MatchCaseDecidesLetterCaseAcrossUnicode) {
  const std::string text = "xabc ABC \xC3\x84RGER";  // "ÄRGER"
  auto caseless = check_redact_regex("abc", false);
  auto exact = check_redact_regex("ABC", true);
  auto umlaut = check_redact_regex("\xC3\xA4rger", false);  // "ärger"
  ASSERT_TRUE(caseless && exact && umlaut);
  // x is byte 0, so abc is [1, 4) and ABC is [5, 8). Ä fills bytes 9 and 10, which puts the end of
  // the last word at 15.
  EXPECT_EQ(caseless->find_all(text).value(), (std::vector<Range>{{1, 4}, {5, 8}}));
  EXPECT_EQ(exact->find_all(text).value(), (std::vector<Range>{{5, 8}}));
  EXPECT_EQ(umlaut->find_all(text).value(), (std::vector<Range>{{9, 15}}));
}

TEST(RedactRegex, WordClassesAreUnicode) {
  // ö and ß take two bytes each: the first word is 2 + 2 + 2 + 1 = 7 bytes long, and the second
  // runs from 9 to 17.
  auto regex = check_redact_regex("gr\\w+", false);
  ASSERT_TRUE(regex);
  // "Größe, größer": whole words, not cut at the first non-ASCII letter.
  EXPECT_EQ(regex->find_all("Gr\xC3\xB6\xC3\x9F" "e, gr\xC3\xB6\xC3\x9F" "er").value(),
            (std::vector<Range>{{0, 7}, {9, 17}}));
}

TEST(RedactRegex, EmptyMatchesInsideTextAdvanceByWholeCharacters) {
  auto regex = check_redact_regex("\\b", true);  // never matches the empty text, so it is allowed
  ASSERT_TRUE(regex);
  // Boundaries lie around ét (0 and 3) and the last é (4 and 6). Stepping one byte from 0 would
  // start the next search inside é, which PCRE2 refuses.
  EXPECT_EQ(regex->find_all("\xC3\xA9t \xC3\xA9").value(),  // "ét é"
            (std::vector<Range>{{0, 0}, {3, 3}, {4, 4}, {6, 6}}));
}

TEST(RedactRegex, RunawayBacktrackingStopsAtTheLimit) {
  // The final b defeats $, and a run of 40 letters can be split among the nested repeats in 2^39
  // ways, far above the limit of 10,000,000.
  auto regex = check_redact_regex("(a+)+$", true);
  ASSERT_TRUE(regex);
  const auto result = regex->find(std::string(40, 'a') + "b");
  // Giving up must be an error, not "no match", or the caller would take the text as searched.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "match limit exceeded");
}

}  // namespace
}  // namespace velmo::doc::redact
