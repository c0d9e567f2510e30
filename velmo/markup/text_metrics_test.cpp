/*
 * Checks text measuring, line breaking and the single-byte encoding against fixed expected values.
 * The first two tests pin the width tables, which the wrapping tests then rely on: they take most
 * of their line limits from text_width itself, so they check where lines break, not the widths
 * again. Expected lines are compared whole, so lost blanks and missing empty lines show up too.
 * The last test compares raw bytes and does not depend on any width.
 */
#include "velmo/markup/text_metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmo::markup {
namespace {

using Lines = std::vector<std::string>;
constexpr FontFamily helvetica = FontFamily::helvetica;
constexpr FontFamily times = FontFamily::times;
constexpr FontFamily courier = FontFamily::courier;

TEST(TextWidth, SumsTheFontsAdvanceWidths) {
  EXPECT_EQ(text_width("", 10, helvetica, false), 0);
  // H is 722 and i is 222 thousandths, so 944 * 10 / 1000 gives 9.44.
  EXPECT_EQ(text_width("Hi", 10, helvetica, false), 9.44);
  EXPECT_EQ(text_width("abc", 10, courier, false), 18);
  // Six bytes but three characters: 3 * 600 * 10 / 1000 is 18, while counting bytes would give 36.
  EXPECT_EQ(text_width("\xC3\xA9\t\xE2\x82\xAC", 10, courier, true), 18);  // any character is 600
  EXPECT_EQ(text_width("Hi", 10, times, true), (778.0 + 278.0) * 10 / 1000);
  EXPECT_EQ(text_width("Hi", 10, times, true), 10.56);
}

TEST(TextWidth, TellingCharactersOfTheFourTables) {
  // Expected widths in thousandths, in the order of the first four checks in the loop below.
  // Courier has no column because its width is the same for every character.
  struct Case {
    const char* text;
    unsigned helvetica, helvetica_bold, times, times_bold;
  };
  // The blank and the tilde are the first and last table entries (indexes 0 and 94), so a shifted
  // table shows at its ends. The apostrophe and @ differ in all four tables, so a mix-up of fonts
  // or weights shows there.
  const Case cases[] = {
      {" ", 278, 278, 250, 250},     {"'", 191, 238, 180, 278},     {"0", 556, 556, 500, 500},
      {"7", 556, 556, 500, 500},     {"@", 1015, 975, 921, 930},    {"W", 944, 944, 944, 1000},
      {"i", 222, 278, 278, 278},     {"m", 833, 889, 778, 833},     {"`", 333, 333, 333, 333},
      {"~", 584, 584, 541, 520},
      // Outside ASCII: one width for regular and bold.
      {"\xC2\xB0", 400, 400, 400, 400},        // °
      {"\xC2\xB1", 584, 584, 564, 564},        // ±
      {"\xC3\x97", 584, 584, 564, 564},        // ×
      {"\xC2\xB2", 333, 333, 300, 300},        // ²
      {"\xC2\xB3", 333, 333, 300, 300},        // ³
      {"\xC2\xB7", 278, 278, 278, 278},        // ·
      {"\xE2\x80\x93", 556, 556, 500, 500},    // en dash
      {"\xE2\x80\x94", 1000, 1000, 1000, 1000},  // em dash
      {"\xE2\x80\x98", 222, 222, 333, 333},    // ‘
      {"\xE2\x80\x99", 222, 222, 333, 333},    // ’
      {"\xE2\x80\x9C", 333, 333, 444, 444},    // “
      {"\xE2\x80\x9D", 333, 333, 444, 444},    // ”
      {"\xE2\x80\xA2", 350, 350, 350, 350},    // bullet
      {"\xC3\x89", 667, 667, 667, 667},        // É
      {"\xC3\xA9", 556, 556, 500, 500},        // é: a lower-case letter has the default width
      {"\xD0\x96", 667, 667, 667, 667},        // Ж
      {"\xE2\x92\xB6", 667, 667, 667, 667},    // Ⓐ (upper-case, not a letter category Lu)
      {"\xF0\x9F\x84\xB0", 667, 667, 667, 667},  // squared Latin capital A, U+1F130
      {"\xF0\x9F\x98\x80", 556, 556, 500, 500},  // an emoji above U+1F3FF
      {"\xE6\xB0\xB4", 556, 556, 500, 500},    // an ideograph
      {"\t", 556, 556, 500, 500},              // control characters too
      {"\r", 556, 556, 500, 500},
      {"\xC2\xA0", 556, 556, 500, 500},        // no-break space
      {"\xC5\xA0", 667, 667, 667, 667},        // Š
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // At size 1000 the width in points equals the table's number, so exact comparison works
    // without rounding.
    EXPECT_EQ(text_width(c.text, 1000, helvetica, false), c.helvetica);
    EXPECT_EQ(text_width(c.text, 1000, helvetica, true), c.helvetica_bold);
    EXPECT_EQ(text_width(c.text, 1000, times, false), c.times);
    EXPECT_EQ(text_width(c.text, 1000, times, true), c.times_bold);
    EXPECT_EQ(text_width(c.text, 1000, courier, false), 600);
  }
}

TEST(LayoutText, ParagraphsAtLineFeeds) {
  // Each line feed ends a paragraph, and the text after the last one counts as a paragraph even
  // when empty. So n line feeds give at least n + 1 lines, and empty text gives one empty line.
  EXPECT_EQ(layout_text("", 10, 100, helvetica, false), Lines{""});
  EXPECT_EQ(layout_text("a\n", 10, 100, helvetica, false), (Lines{"a", ""}));
  EXPECT_EQ(layout_text("\n\n", 10, 100, helvetica, false), (Lines{"", "", ""}));
  // A carriage return stays in the line.
  EXPECT_EQ(layout_text("a\r\nb", 10, 100, helvetica, false), (Lines{"a\r", "b"}));
}

TEST(LayoutText, BreaksAtBlanks) {
  const double alpha = text_width("alpha", 10, helvetica, false);
  const double alpha_beta = text_width("alpha beta", 10, helvetica, false);
  // The limit lies halfway between 24.46 for the first word and 46.70 for both, so the first fits
  // and the pair does not.
  EXPECT_EQ(layout_text("alpha beta", 10, (alpha + alpha_beta) / 2, helvetica, false),
            (Lines{"alpha", "beta"}));
  // A line exactly as wide as the limit still fits.
  EXPECT_EQ(layout_text("alpha beta", 10, alpha_beta, helvetica, false), Lines{"alpha beta"});
  EXPECT_EQ(layout_text("a  b", 10, 100, helvetica, false), Lines{"a  b"});
  // The empty word before a leading blank leaves the line empty, and a blank is only added to a
  // line that has text, so the leading blank is lost. Blanks after text, as in the cases around
  // this one, are kept.
  EXPECT_EQ(layout_text(" a", 10, 100, helvetica, false), Lines{"a"});
  EXPECT_EQ(layout_text("a ", 10, 100, helvetica, false), Lines{"a "});
  // A trailing blank that does not fit ends the line and starts an empty one.
  const double a = text_width("a", 10, helvetica, false);
  EXPECT_EQ(layout_text("a ", 10, a, helvetica, false), (Lines{"a", ""}));
}

TEST(LayoutText, CutsWordsWiderThanTheLine) {
  const std::string twenty(20, 'W');
  const double w = text_width("W", 10, helvetica, false);
  const double five = text_width("WWWWW", 10, helvetica, false);
  // Five W's fill the limit exactly and the sixth exceeds it, so each cut falls after five.
  EXPECT_EQ(layout_text(twenty, 10, five, helvetica, false),
            (Lines{"WWWWW", "WWWWW", "WWWWW", "WWWWW"}));
  // Even one W is too wide here, but a piece holds at least one character, so cutting still moves
  // forward.
  EXPECT_EQ(layout_text("WWW", 10, w / 2, helvetica, false), (Lines{"W", "W", "W"}));
  // The last piece starts the current line, so the next word may join it.
  EXPECT_EQ(layout_text("WWWWWWW a", 10, five, helvetica, false), (Lines{"WWWWW", "WW a"}));
  // Pieces are cut between characters, never inside one.
  EXPECT_EQ(layout_text("\xC3\x89\xC3\x89\xC3\x89", 10, 14, helvetica, false),
            (Lines{"\xC3\x89\xC3\x89", "\xC3\x89"}));
}

TEST(PdfSingleByteText, WinAnsiBytesOrQuestionMarks) {
  // The literal is split before the e because it is a hex digit and would otherwise be read as
  // part of the escape.
  EXPECT_EQ(pdf_single_byte_text("Gr\xC3\xB6\xC3\x9F" "e"), "\x47\x72\xF6\xDF\x65");
  EXPECT_EQ(pdf_single_byte_text("\xE2\x82\xAC" "5"), "\x80\x35");
  EXPECT_EQ(pdf_single_byte_text("\t"), "\x3F");
  // U+0160 lies above 255 and has no entry among the special codes, so it becomes '?' rather than
  // its low byte 0x60, a backtick.
  EXPECT_EQ(pdf_single_byte_text("\xC5\xA0ibenik"), "\x3F\x69\x62\x65\x6E\x69\x6B");
  EXPECT_EQ(pdf_single_byte_text("\xE2\x80\x93\xE2\x80\x94\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9A\xE2\x80\x9C"
                                 "\xE2\x80\x9D\xE2\x80\xA2\xE2\x80\xA6\xE2\x84\xA2"),
            "\x96\x97\x91\x92\x82\x93\x94\x95\x85\x99");
  // U+00A0 and U+00FF are the ends of the range passed through unchanged; U+007F, U+0080, U+009F
  // and the line feed fall outside it.
  EXPECT_EQ(pdf_single_byte_text("\xC2\xA0\xC3\xBF\x7F\xC2\x80\xC2\x9F\n"), "\xA0\xFF????");
  EXPECT_EQ(pdf_single_byte_text("\xE2\x80\x9E\xC5\x93\xE6\xB0\xB4"), "???");
  EXPECT_EQ(pdf_single_byte_text(""), "");
}

}  // namespace
}  // namespace velmo::markup
