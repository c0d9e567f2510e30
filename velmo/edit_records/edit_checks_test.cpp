/*
 * Pins down the limits and the exact user messages of the edit checks, calling the functions
 * directly with small literal values. Checks that return only success or refusal mostly go through
 * message, which turns both outcomes into text to compare; the others are examined through the
 * returned value or error. The refusal sentences are repeated here word for word, so rewording one
 * in the checks means changing it here as well.
 */
#include "velmo/edit_records/edit_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmo::edit {
namespace {

// Ordered comparisons with not-a-number are false, so this value shows that the range checks
// demand proof of being in range.
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

// Maps success to the text ok, so a failed expectation prints the refusal instead of a bare true
// or false.
std::string message(const Check& check) { return check ? "ok" : check.error(); }

TEST(EditChecks, OpacityAndResolutionRangesIncludeBothEnds) {
  struct Case {
    float value;
    const char* opacity;
  };
  const std::string opacity_refusal = "Opacity runs from 10% to 100%.";
  for (float ok : {0.1f, 0.5f, 1.0f}) EXPECT_EQ(message(check_opacity(ok)), "ok") << ok;
  for (float bad : {0.09f, 1.01f, 0.0f, -1.0f, nan_value})
    EXPECT_EQ(message(check_opacity(bad)), opacity_refusal) << bad;

  const std::string dpi_refusal = "Choose a resolution between 36 and 1200 dpi.";
  for (float ok : {36.0f, 150.0f, 1200.0f}) EXPECT_EQ(message(check_dpi(ok)), "ok") << ok;
  // 35.9 would pass if it were rounded to a whole number first, and infinity satisfies the lower
  // bound, so only the upper one catches it.
  for (float bad : {35.9f, 1200.5f, 0.0f, std::numeric_limits<float>::infinity(), nan_value})
    EXPECT_EQ(message(check_dpi(bad)), dpi_refusal) << bad;
}

TEST(EditChecks, PasswordPlanNeedsOnePasswordOnlyWhenSetting) {
  const std::string refusal = "Choose an open password, a permissions password, or both.";
  // Security, RemoveSecurity and KeepSecurity each convert to the SecurityPlan variant here, so
  // the check sees the matching alternative.
  EXPECT_EQ(message(check_security_plan(Security{})), refusal);
  EXPECT_EQ(message(check_security_plan(Security{.user_password = "", .owner_password = "owner"})), "ok");
  EXPECT_EQ(message(check_security_plan(Security{.user_password = "open"})), "ok");
  // Length only: a password of spaces is a password.
  EXPECT_EQ(message(check_security_plan(Security{.user_password = " "})), "ok");
  EXPECT_EQ(message(check_security_plan(RemoveSecurity{})), "ok");
  EXPECT_EQ(message(check_security_plan(KeepSecurity{})), "ok");
}

TEST(EditChecks, MarksAndSanitizeNeedAChoice) {
  EXPECT_EQ(message(check_marks(Marks{})), "There is nothing to add.");
  // A default Slots is enough: the check asks whether a part was given, not whether it would draw
  // anything.
  EXPECT_EQ(message(check_marks(Marks{.header = Slots{}})), "ok");
  EXPECT_EQ(message(check_marks(Marks{.footer = Slots{}})), "ok");
  EXPECT_EQ(message(check_marks(Marks{.watermark = Watermark{}})), "ok");
  EXPECT_EQ(message(check_marks(Marks{.background = Colour{255, 255, 240}})), "ok");

  EXPECT_EQ(message(check_sanitize(Sanitize{})), "Choose what to remove.");
  // Each pass sets a single flag on a fresh record, proving that each of the nine is sufficient
  // alone; a new Sanitize flag belongs in this list too.
  for (bool Sanitize::*flag : {&Sanitize::metadata, &Sanitize::comments, &Sanitize::attachments, &Sanitize::scripts,
                               &Sanitize::bookmarks, &Sanitize::forms, &Sanitize::outside_crop,
                               &Sanitize::invisible_text, &Sanitize::review}) {
    Sanitize opts;
    opts.*flag = true;
    EXPECT_EQ(message(check_sanitize(opts)), "ok");
  }
}

TEST(EditChecks, RecognisedTextDropsPagesWithoutWords) {
  const OcrWord word{"A-101", {10, 10, 40, 12}};
  // Pages 1 and 3 have no words, so only uid 2 remains.
  auto kept = ocr_pages_with_words({{1, {}}, {2, {word}}, {3, {}}});
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ((*kept)[0].uid, 2u);
  EXPECT_EQ(ocr_pages_with_words({{1, {}}}).error(), "No text was found to add.");
  EXPECT_EQ(ocr_pages_with_words({}).error(), "No text was found to add.");

  EXPECT_EQ(message(check_scan_text(ScanText{})), "No text was found in that box.");
  EXPECT_EQ(message(check_scan_text(ScanText{.lines = {{"GRID A", {0, 0, 5, 5}}}})), "ok");
}

TEST(EditChecks, RedactionLabels) {
  // The cases point into this string and the next through c_str, so both must be declared before
  // the list and outlive it.
  const std::string too_long = "Keep the label to 40 characters or fewer.";
  const std::string not_latin =
      "Labels are printed in a standard PDF font, so they can use Latin letters, digits and punctuation only.";
  struct Case {
    std::optional<std::string> label;
    std::optional<std::string> kept;
    // Null means the label is accepted and kept is the expected result.
    const char* error;
  };
  const std::string forty(40, 'x');
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, nullptr},
      {"   \t ", std::nullopt, nullptr},
      {"  Privacy  ", "Privacy", nullptr},
      {forty, forty, nullptr},
      {"  " + forty + "  ", forty, nullptr},  // counted after trimming
      {forty + "x", std::nullopt, too_long.c_str()},
      // Forty-one characters, some outside WinAnsi: the length is judged first.
      {std::string(38, 'x') + "\u4e2d\u6587\u5b57", std::nullopt, too_long.c_str()},
      // Forty characters of two bytes each pass the length test.
      {[] { std::string s; for (int i = 0; i < 40; ++i) s += "\u00e9"; return s; }(),
       [] { std::string s; for (int i = 0; i < 40; ++i) s += "\u00e9"; return s; }(), nullptr},
      {"Caf\u00e9 \u2013 \u20ac5", "Caf\u00e9 \u2013 \u20ac5", nullptr},
      {"\u4e2d\u6587", std::nullopt, not_latin.c_str()},
      {"Ok \u2192 no", std::nullopt, not_latin.c_str()},
  };
  for (const Case& c : cases) {
    auto got = check_redaction_label(c.label);
    if (c.error) {
      ASSERT_FALSE(got) << c.label.value_or("null");
      EXPECT_EQ(got.error(), c.error);
    } else {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, c.kept);
    }
  }
}

TEST(EditChecks, RedactionItemsKeepOnlyThoseWithAnArea) {
  const Rect zero_width{10, 10, 0, 20};
  const Rect area{10, 10, 30, 20};
  EXPECT_EQ(kept_redaction_items({{1, {zero_width}, std::nullopt}}).error(), "There is nothing to mark.");
  EXPECT_EQ(kept_redaction_items({{1, {}, std::nullopt}}).error(), "There is nothing to mark.");
  EXPECT_EQ(kept_redaction_items({}).error(), "There is nothing to mark.");

  // Item 1 has no area and goes; item 2 stays on the strength of its second rectangle, its label
  // trimmed to Name; item 3 stays although its blank label becomes none.
  auto kept = kept_redaction_items({{1, {zero_width}, "dropped"}, {2, {zero_width, area}, "  Name "},
                                    {3, {area}, "   "}});
  ASSERT_TRUE(kept) << kept.error();
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ((*kept)[0].uid, 2u);
  EXPECT_EQ((*kept)[0].label, "Name");
  EXPECT_EQ((*kept)[1].label, std::nullopt);

  // A dropped item's label is never judged; a kept one's is.
  EXPECT_TRUE(kept_redaction_items({{1, {zero_width}, std::string(60, 'x')}, {2, {area}, std::nullopt}}));
  EXPECT_EQ(kept_redaction_items({{2, {area}, std::string(41, 'x')}}).error(),
            "Keep the label to 40 characters or fewer.");
}

TEST(EditChecks, FindAndRedactNeedsWordsOrAPattern) {
  const std::string refusal = "Type words to find, or choose a pattern.";
  EXPECT_EQ(check_find_and_redact({.query = "  "}, std::nullopt).error(), refusal);
  EXPECT_TRUE(check_find_and_redact({.query = "", .patterns = {RedactPattern::email}}, std::nullopt));
  // An expression is judged when it runs, not here.
  EXPECT_TRUE(check_find_and_redact({.query = "", .regex = true}, std::nullopt));
  auto label = check_find_and_redact({.query = "Smith"}, " Name ");
  ASSERT_TRUE(label);
  EXPECT_EQ(*label, "Name");
  EXPECT_EQ(check_find_and_redact({.query = "Smith"}, std::string(41, 'y')).error(),
            "Keep the label to 40 characters or fewer.");
}

TEST(EditChecks, PictureDataIsStrictPaddedBase64AfterTheLastComma) {
  const std::vector<std::uint8_t> png_start{0x89, 'P', 'N', 'G'};
  // Six characters before the padding carry 36 bits for 4 bytes, or 32 bits, leaving 4 spare bits
  // that must be zero.
  auto plain = decode_picture_data("iVBORw==");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, png_start);
  auto url = decode_picture_data("data:image/png;base64,iVBORw==");
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, png_start);
  const std::string refusal = "That picture couldn't be read.";
  // In turn: missing padding, a nonzero spare bit (x is one above w), a space, the URL-safe
  // characters, and characters outside the alphabet.
  for (const char* bad : {"iVBORw", "iVBORx==", "iVBO Rw==", "data:image/png;base64,iV-_Rw==", "@@@@"})
    EXPECT_EQ(decode_picture_data(bad).error(), refusal) << bad;
}

TEST(EditChecks, AttachmentSizeAndName) {
  // Exactly 256 times 1024 times 1024 bytes still passes; one byte more is refused.
  EXPECT_TRUE(check_attachment_size(268'435'456));
  EXPECT_EQ(check_attachment_size(268'435'457).error(), "That file is over 256 MB: too big to attach.");
  EXPECT_EQ(attachment_file_name("/work/specs/Room schedule.xlsx").value(), "Room schedule.xlsx");
  // A trailing slash leaves an empty last component, the same as an empty path.
  EXPECT_EQ(attachment_file_name("/work/specs/").error(), "Choose a file to attach.");
  EXPECT_EQ(attachment_file_name("").error(), "Choose a file to attach.");
}

TEST(EditChecks, PdfPathsByTheirEnding) {
  EXPECT_TRUE(is_pdf_path("/d/A1 Sheet.PDF"));
  EXPECT_TRUE(is_pdf_path("x.pdf"));
  EXPECT_FALSE(is_pdf_path("/d/plan.png"));
  // Three characters are too few for the ending; the next path has .pdf inside it but not last.
  EXPECT_FALSE(is_pdf_path("pdf"));
  EXPECT_FALSE(is_pdf_path("/d/plan.pdf.png"));
}

}  // namespace
}  // namespace velmo::edit
