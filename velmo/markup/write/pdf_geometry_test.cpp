/*
 * Checks the conversions of pdf_geometry against exact text. Points, numbers and dictionaries are
 * compared as the PDF syntax they end up as, so rounding, entry order and number format are tested
 * together. Where the syntax cannot tell an integer from a real, the stored variant type is
 * checked as well.
 */
#include "velmo/markup/write/pdf_geometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmo::markup {
namespace {

TEST(PdfGeometry, ViewPointsFollowThePageRotation) {
  struct Case {
    int rotation;
    std::string_view text;
  };
  // Rotation 7 is outside 0 to 3 and must give the same point as rotation 0.
  for (const Case& c : {Case{0, "10 772"}, Case{1, "20 10"}, Case{2, "602 20"}, Case{3, "592 782"},
                        Case{7, "10 772"}}) {
    EXPECT_EQ(view_to_pdf_point({0, 0, 612, 792, c.rotation}, {10, 20}), c.text) << c.rotation;
  }
  // The box's own origin counts: x is 36 + 1.5 = 37.5 and y is 756 - 2 = 754.
  const PageBox cropped{36, 36, 576, 756, 0};
  const Point pts[] = {{1.5, 2}, {0, 0}};
  EXPECT_EQ(pdf_points(cropped, pts), (std::vector<double>{37.5, 754, 36, 756}));
  EXPECT_TRUE(pdf_points(cropped, {}).empty());
}

TEST(PdfGeometry, NumbersKeepThreeDecimals) {
  struct Case {
    double value;
    std::string_view text;
  };
  // 2.0625 is exact in binary, so times 1000 it is a true half, 2062.5, and shows the rounding
  // away from zero on both signs.
  for (const Case& c : {Case{772, "772"}, Case{100.1234, "100.123"}, Case{2.0625, "2.063"},
                        Case{-2.0625, "-2.063"}, Case{-0.0004, "0"}, Case{0.5, "0.5"}}) {
    EXPECT_EQ(pdf_number_text(c.value), c.text) << c.value;
  }
  // Infinity has no PDF form and is written as 0, and 123456.0004 rounds to a whole number and
  // loses its point.
  const double values[] = {1.0, 0.5, std::numeric_limits<double>::infinity(), 123456.0004, -3.25};
  EXPECT_EQ(pdf_syntax(rounded_number_array(values)), "[1 0.5 0 123456 -3.25]");
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(rounded_number(1.0).value));
  EXPECT_TRUE(std::holds_alternative<float>(rounded_number(0.5).value));
  // Whole values from 10^15 on stay reals.
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(rounded_number(999999999999999.0).value));
  EXPECT_TRUE(std::holds_alternative<float>(rounded_number(1e15).value));
}

TEST(PdfGeometry, BorderStylesLineEndsRectDifferencesAndColours) {
  EXPECT_EQ(pdf_syntax(border_style_dict(0, LineStyle::dotted)), "<</Type /Border/W 0/S /D/D [0 1]>>");
  EXPECT_EQ(pdf_syntax(border_style_dict(2, LineStyle::dashed)), "<</Type /Border/W 2/S /D/D [6 4]>>");
  EXPECT_EQ(pdf_syntax(border_style_dict(1.5, LineStyle::solid)), "<</Type /Border/W 1.5/S /S>>");
  EXPECT_EQ(pdf_syntax(line_endings_array(LineEnd::none, LineEnd::closedArrow)), "[/None /ClosedArrow]");
  EXPECT_EQ(pdf_syntax(line_endings_array(LineEnd::rOpenArrow, LineEnd::slash)), "[/ROpenArrow /Slash]");
  // A shape poking out on the left gives 0 there, never a negative difference.
  EXPECT_EQ(pdf_syntax(pdf_rect({10, 10, 110, 60}, {5, 12.5, 100, 59})), "[0 1 10 2.5]");
  EXPECT_EQ(pdf_color_text({0, 0, 0}), "0 0 0");
  EXPECT_EQ(pdf_color_text({255, 255, 255}), "1 1 1");
  // 128 / 255 is 0.50196, so 0.502.
  EXPECT_EQ(pdf_color_text({128, 0, 255}), "0.502 0 1");

  EXPECT_EQ(pdf_syntax(pdf_rgb_array({128, 0, 255})), "[0.502 0 1]");
}

}  // namespace
}  // namespace velmo::markup
