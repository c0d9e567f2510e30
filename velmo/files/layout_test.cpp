// Where pages go on n-up sheets and booklets, and the page a picture gets.
#include <gtest/gtest.h>

#include "velmo/files/n_up_layout.h"
#include "velmo/files/picture_page.h"

namespace velmo::files {
namespace {

using Places = std::vector<std::optional<std::uint32_t>>;

TEST(PlaceOrder, BookletsFoldInPrintingOrder) {
  // Eight pages: sheets show (8, 1), (2, 7), (6, 3), (4, 5), 1-based.
  EXPECT_EQ(place_order(8, true), (Places{7, 0, 1, 6, 5, 2, 3, 4}));
  EXPECT_EQ(place_order(6, true), (Places{std::nullopt, 0, 1, std::nullopt, 5, 2, 3, 4}));
  EXPECT_EQ(place_order(1, true), (Places{std::nullopt, 0, std::nullopt, std::nullopt}));
  EXPECT_EQ(place_order(0, true).size(), 4u);
  EXPECT_EQ(place_order(3, false), (Places{0, 1, 2}));
}

TEST(LayoutRange, OneToFourEachWay) {
  EXPECT_TRUE(layout_in_range(1, 1));
  EXPECT_TRUE(layout_in_range(4, 4));
  EXPECT_FALSE(layout_in_range(0, 2));
  EXPECT_FALSE(layout_in_range(5, 1));
  EXPECT_FALSE(layout_in_range(2, 5));
}

TEST(SheetSize, WiderLayoutsTurnTheSheet) {
  // A4 portrait two across: landscape A4.
  EXPECT_EQ(sheet_size(595, 842, 2, 1).width, 842);
  EXPECT_EQ(sheet_size(595, 842, 2, 1).height, 595);
  // Two by two, or one across two down: the first page's own size.
  EXPECT_EQ(sheet_size(595, 842, 2, 2).width, 595);
  EXPECT_EQ(sheet_size(2384, 1684, 1, 2).width, 2384);  // A1 landscape stays landscape
  EXPECT_EQ(sheet_size(2592, 1728, 2, 1).width, 2592);  // 36 x 24 in is landscape already
}

TEST(PicturePageSize, FitsInsideA4WithoutEnlarging) {
  const struct {
    std::uint32_t w, h;
    float pw, ph;
  } cases[] = {
      {4000, 3000, 793.333f, 595.0f}, {3000, 4000, 595.0f, 793.333f}, {1200, 600, 842.0f, 421.0f},
      {100, 50, 75.0f, 37.5f},        {1, 1, 1.0f, 1.0f},             {100000, 1, 842.0f, 1.0f},
  };
  for (const auto& c : cases) {
    const PageSize size = picture_page_size(c.w, c.h);
    EXPECT_NEAR(size.width, c.pw, 0.01) << c.w << "x" << c.h;
    EXPECT_NEAR(size.height, c.ph, 0.01) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace velmo::files
