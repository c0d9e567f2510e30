#include "velmo/compare/overlay_diff.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using velmo::compare::dilate_ink;
using velmo::compare::InkMap;
using velmo::compare::overlay_diff;

using Rgb = std::array<std::uint8_t, 3>;

// A w x h RGBA picture of white paper.
struct Picture {
  std::uint32_t w, h;
  std::vector<std::uint8_t> px;
  Picture(std::uint32_t width, std::uint32_t height) : w(width), h(height), px(std::size_t{width} * height * 4, 255) {}
  void set(std::uint32_t x, std::uint32_t y, Rgb c) {
    std::uint8_t* p = px.data() + (std::size_t{y} * w + x) * 4;
    p[0] = c[0], p[1] = c[1], p[2] = c[2];
  }
};

Rgb at(const std::vector<std::uint8_t>& out, std::uint32_t w, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = out.data() + (std::size_t{y} * w + x) * 4;
  return {p[0], p[1], p[2]};
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

struct PixelCase {
  const char* name;
  std::optional<Rgb> a, b;  // the centre pixel of each side; none is paper
  Rgb expected;
};

TEST(OverlayDiff, ColoursOfEachPixelClass) {
  const std::vector<PixelCase> cases = {
      {"ink in both", kBlack, kBlack, {128, 131, 137}},
      {"ink only in the current page", kBlack, std::nullopt, {240, 100, 36}},
      {"ink only in the previous page", std::nullopt, kBlack, {37, 99, 235}},
      {"paper in both", std::nullopt, std::nullopt, {255, 255, 255}},
      {"grey of ink 64 with the previous page blank", Rgb{191, 191, 191}, std::nullopt, {251, 216, 200}},
      {"grey of ink 63 with the previous page blank", Rgb{192, 192, 192}, std::nullopt, {224, 224, 226}},
  };
  for (const PixelCase& c : cases) {
    Picture a(9, 9), b(9, 9);
    if (c.a) a.set(4, 4, *c.a);
    if (c.b) b.set(4, 4, *c.b);
    auto out = overlay_diff(a.px.data(), b.px.data(), 9, 9);
    ASSERT_EQ(out.size(), 9u * 9 * 4);
    EXPECT_EQ(at(out, 9, 4, 4), c.expected) << c.name;
    EXPECT_EQ(out[(4 * 9 + 4) * 4 + 3], 255) << c.name;
    EXPECT_EQ(at(out, 9, 0, 0), kWhite) << c.name;
  }
}

TEST(OverlayDiff, NearbyInkWithinTwoPixelsCountsAsTheSame) {
  struct Case {
    std::uint32_t bx, by;
    Rgb a_colour, b_colour;
  };
  // Ink two pixels away in x and y lies in the 5 x 5 square: both unchanged.
  // Three pixels away it does not: added and removed.
  const std::vector<Case> cases = {
      {6, 6, {128, 131, 137}, {128, 131, 137}},
      {7, 4, {240, 100, 36}, {37, 99, 235}},
      {4, 7, {240, 100, 36}, {37, 99, 235}},
  };
  for (const Case& c : cases) {
    Picture a(12, 12), b(12, 12);
    a.set(4, 4, kBlack);
    b.set(c.bx, c.by, kBlack);
    auto out = overlay_diff(a.px.data(), b.px.data(), 12, 12);
    EXPECT_EQ(at(out, 12, 4, 4), c.a_colour) << c.bx << "," << c.by;
    EXPECT_EQ(at(out, 12, c.bx, c.by), c.b_colour) << c.bx << "," << c.by;
  }
}

TEST(OverlayDiff, SamePictureGivesOnlyUnchangedAndWhite) {
  Picture a(16, 8);
  for (std::uint32_t x = 0; x < 16; ++x) a.set(x, 3, Rgb{static_cast<std::uint8_t>(x * 16), 0, 0});
  auto out = overlay_diff(a.px.data(), a.px.data(), 16, 8);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 16; ++x) {
      Rgb c = at(out, 16, x, y);
      EXPECT_NE(c, (Rgb{240, 100, 36}));
      EXPECT_NE(c, (Rgb{37, 99, 235}));
      if (y != 3) EXPECT_EQ(c, kWhite);
    }
}

TEST(OverlayDiff, EmptyPictureHasNoPixels) {
  EXPECT_TRUE(overlay_diff(nullptr, nullptr, 0, 5).empty());
  EXPECT_TRUE(overlay_diff(nullptr, nullptr, 5, 0).empty());
}

TEST(DilateInk, ThreeByThreeMaximumClippedAtTheEdges) {
  // 4 x 3 with one inked corner and one inked middle pixel.
  const InkMap ink = {9, 0, 0, 0,  //
                      0, 0, 5, 0,  //
                      0, 0, 0, 0};
  const InkMap expected = {9, 9, 5, 5,  //
                           9, 9, 5, 5,  //
                           0, 5, 5, 5};
  EXPECT_EQ(dilate_ink(ink, 4, 3), expected);
  EXPECT_EQ(dilate_ink(InkMap{7}, 1, 1), InkMap{7});
  EXPECT_EQ(dilate_ink(InkMap{1, 0, 0}, 3, 1), (InkMap{1, 1, 0}));
  EXPECT_EQ(dilate_ink(InkMap{1, 0, 0}, 1, 3), (InkMap{1, 1, 0}));
  EXPECT_TRUE(dilate_ink({}, 0, 4).empty());
}

TEST(InkMap, DivisionByAThousandIsExactForEveryColour) {
  for (std::uint32_t x = 0; x <= 255'000; ++x) ASSERT_EQ(velmo::compare::div_1000(x), x / 1000) << x;
}

TEST(DilateInk, TwiceInOneGoEqualsTwoPasses) {
  std::uint32_t seed = 12345;
  for (auto [w, h] : {std::pair{1u, 1u}, {1u, 7u}, {7u, 1u}, {2u, 3u}, {4u, 4u}, {37u, 23u}}) {
    InkMap ink(std::size_t{w} * h);
    for (auto& v : ink) v = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24) & 0x81;
    EXPECT_EQ(velmo::compare::dilate_ink_twice(ink, w, h), dilate_ink(dilate_ink(ink, w, h), w, h)) << w << "x" << h;
  }
}

}  // namespace
