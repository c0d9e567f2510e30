/*
 * Checks the overlay colouring and the ink filters under it through small painted pictures and
 * larger pseudo-random ones. The small cases paint single pixels on white paper, run the whole
 * comparison and read colours back, which pins the thresholds and the two-pixel reach. The large
 * cases recompute each pixel from ink maps and separately dilated neighbours, so the picture made
 * in row bands is held against a plain statement of the rule. A last case feeds padded B, G, R
 * rows through the two-step prepare and compose route and expects the same bytes as the RGBA
 * route.
 */
#include "velmo/compare/overlay_diff.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "velmo/compare/row_bands.h"

namespace {

using velmo::compare::dilate_ink;
using velmo::compare::InkMap;
using velmo::compare::overlay_diff;

using Rgb = std::array<std::uint8_t, 3>;

// A w x h RGBA picture of white paper.
struct Picture {
  std::uint32_t w, h;
  std::vector<std::uint8_t> px;
  // Fills all four bytes with 255, so alpha starts opaque as well. The size is widened to size_t
  // before multiplying, which keeps large pictures from wrapping at 32 bits.
  Picture(std::uint32_t width, std::uint32_t height) : w(width), h(height), px(std::size_t{width} * height * 4, 255) {}
  // Leaves alpha as it was. There is no bounds check: x must be below w and y below h.
  void set(std::uint32_t x, std::uint32_t y, Rgb c) {
    std::uint8_t* p = px.data() + (std::size_t{y} * w + x) * 4;
    p[0] = c[0], p[1] = c[1], p[2] = c[2];
  }
};

// Drops alpha, so a test that cares about opacity has to read the fourth byte itself.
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

// Pins both sides of the ink threshold. Grey 191 has ink 64 and counts as a change: strength
// 64/255 gives 240 * 0.251 + 191 = 251 for red. Grey 192 has ink 63 and falls to the shared dark
// grey, at strength 63/255 * 0.55.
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
    // Stops the test on a wrong size, because the reads below index straight into the buffer.
    ASSERT_EQ(out.size(), 9u * 9 * 4);
    EXPECT_EQ(at(out, 9, 4, 4), c.expected) << c.name;
    EXPECT_EQ(out[(4 * 9 + 4) * 4 + 3], 255) << c.name;
    // The corner lies four pixels from the centre, beyond the two-pixel reach, so it stays paper
    // in each case.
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
  // Each ink pixel is looked up from its own side: (4, 4) in `a` and (bx, by) in `b`. The match
  // has to work in both directions.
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
  // Runs from black to a red of 240, so the row holds many ink strengths. With equal sides the ink
  // near a pixel is at least the pixel's own ink, so neither change colour can apply.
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
  // With one dimension zero there is nothing to read, so null pixel pointers are acceptable here.
  EXPECT_TRUE(overlay_diff(nullptr, nullptr, 0, 5).empty());
  EXPECT_TRUE(overlay_diff(nullptr, nullptr, 5, 0).empty());
}

TEST(DilateInk, ThreeByThreeMaximumClippedAtTheEdges) {
  // 4 x 3 with one inked corner and one inked middle pixel.
  const InkMap ink = {9, 0, 0, 0,  //
                      0, 0, 5, 0,  //
                      0, 0, 0, 0};
  // The 5 at (2, 1) spreads over columns 1 to 3 of all three rows, the 9 over the top left 2 x 2.
  // Where both reach, as at (1, 0), the larger value wins.
  const InkMap expected = {9, 9, 5, 5,  //
                           9, 9, 5, 5,  //
                           0, 5, 5, 5};
  EXPECT_EQ(dilate_ink(ink, 4, 3), expected);
  EXPECT_EQ(dilate_ink(InkMap{7}, 1, 1), InkMap{7});
  // The same three bytes as a row and then as a column: a filter that mixed up width and height
  // would fail one of them.
  EXPECT_EQ(dilate_ink(InkMap{1, 0, 0}, 3, 1), (InkMap{1, 1, 0}));
  EXPECT_EQ(dilate_ink(InkMap{1, 0, 0}, 1, 3), (InkMap{1, 1, 0}));
  EXPECT_TRUE(dilate_ink({}, 0, 4).empty());
}

TEST(InkMap, DivisionByAThousandIsExactForEveryColour) {
  // The range is small enough to try in full, so an off-by-one next to a multiple of 1000 cannot
  // slip between samples.
  for (std::uint32_t x = 0; x <= 255'000; ++x) ASSERT_EQ(velmo::compare::div_1000(x), x / 1000) << x;
}

TEST(DilateInk, TwiceInOneGoEqualsTwoPasses) {
  std::uint32_t seed = 12345;
  // Sizes below five are narrower than the window of a doubled dilation, so it is clipped at both
  // ends at once.
  for (auto [w, h] : {std::pair{1u, 1u}, {1u, 7u}, {7u, 1u}, {2u, 3u}, {4u, 4u}, {37u, 23u}}) {
    InkMap ink(std::size_t{w} * h);
    // The mask leaves the values 0, 1, 128 and 129. A maximum that compared bytes as signed would
    // rank 128 below 1 and fail.
    for (auto& v : ink) v = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24) & 0x81;
    EXPECT_EQ(velmo::compare::dilate_ink_twice(ink, w, h), dilate_ink(dilate_ink(ink, w, h), w, h)) << w << "x" << h;
  }
}


// The colour of one pixel worked out from the rule itself, in float
// arithmetic, from two independent twice-dilated ink maps.
Rgb rule_colour(std::uint8_t ia, std::uint8_t ib, std::uint8_t near_a, std::uint8_t near_b) {
  // Blends the colour with white by strength. Black on both sides has strength 0.55, so red
  // becomes 24 * 0.55 + 0.45 * 255 = 127.95, rounded to 128.
  auto shade = [](Rgb c, float s) {
    const float strength = std::min(s, 1.0f), paper = (1.0f - strength) * 255.0f;
    Rgb out;
    for (int k = 0; k < 3; ++k)
      out[k] = static_cast<std::uint8_t>(std::clamp(std::round(c[k] * strength + paper), 0.0f, 255.0f));
    return out;
  };
  // The order of the two tests does not matter. A pixel belongs to its own neighbourhood, so ia >
  // 63 implies near_a > 63 and rules out the second test.
  if (ia > 63 && near_b < 64) return shade({240, 100, 36}, ia / 255.0f);
  if (ib > 63 && near_a < 64) return shade({37, 99, 235}, ib / 255.0f);
  return shade({24, 29, 40}, std::max(ia, ib) / 255.0f * 0.55f);
}

// Scattered strokes of every grey, dense enough that changes sit beside
// shared ink and cross the bands the rows are split into.
Picture scattered(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  Picture p(w, h);
  // Draws one pixel for every 40 in the picture; a later draw may land on an earlier one and
  // replace it.
  for (std::uint32_t i = 0; i < w * h / 40; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The lowest bits of such a generator repeat after a few steps, so they are shifted out.
    const std::uint32_t x = (seed >> 8) % w, y = (seed >> 4) % h;
    const auto grey = static_cast<std::uint8_t>(seed >> 24);
    // Red and blue differ for any grey above 0, so reading the channels in the wrong order changes
    // the ink.
    p.set(x, y, {grey, static_cast<std::uint8_t>(255 - grey), static_cast<std::uint8_t>(grey / 2)});
  }
  return p;
}

TEST(OverlayDiff, EveryPixelFollowsTheRuleAcrossBandEdges) {
  // Tall enough to be split across threads on any machine with two cores.
  const std::uint32_t w = 53, h = 9 * velmo::compare::kMinBandRows + 5;
  const Picture a = scattered(w, h, 7), b = scattered(w, h, 7 * 31);
  const InkMap ink_a = velmo::compare::ink_map(a.px.data(), w, h);
  const InkMap ink_b = velmo::compare::ink_map(b.px.data(), w, h);
  // Built from two single passes rather than dilate_ink_twice, so the expectation does not lean on
  // the combined filter.
  const InkMap near_a = dilate_ink(dilate_ink(ink_a, w, h), w, h);
  const InkMap near_b = dilate_ink(dilate_ink(ink_b, w, h), w, h);
  const std::vector<std::uint8_t> out = overlay_diff(a.px.data(), b.px.data(), w, h);
  // Counts pixels that take one of the two change colours. Without it the loop could pass on
  // pictures that hold nothing but shared ink and paper.
  int changed = 0;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t i = std::size_t{y} * w + x;
      const Rgb expected = rule_colour(ink_a[i], ink_b[i], near_a[i], near_b[i]);
      ASSERT_EQ(at(out, w, x, y), expected) << x << "," << y;
      changed += (ink_a[i] > 63 && near_b[i] < 64) || (ink_b[i] > 63 && near_a[i] < 64);
    }
  EXPECT_GT(changed, 100);  // the pictures really differ
}

// The same picture as PDFium leaves it: B, G, R, unused, rows padded.
std::vector<std::uint8_t> as_bgrx(const Picture& p, std::size_t stride) {
  // The padding keeps this filler; a reader that ran past the row's pixels would take it for ink.
  std::vector<std::uint8_t> out(stride * p.h, 0xAB);
  for (std::uint32_t y = 0; y < p.h; ++y)
    for (std::uint32_t x = 0; x < p.w; ++x) {
      const std::uint8_t* s = p.px.data() + (std::size_t{y} * p.w + x) * 4;
      std::uint8_t* d = out.data() + y * stride + x * 4;
      // The fourth byte is neither 0 nor 255, so treating it as alpha or as a colour would show in
      // the result.
      d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 0x11;
    }
  return out;
}

TEST(OverlayDiff, BitmapRowsGiveTheSamePictureAsRgba) {
  using velmo::compare::PixelOrder;
  const std::uint32_t w = 61, h = 4 * velmo::compare::kMinBandRows + 3;
  const Picture a = scattered(w, h, 3), b = scattered(w, h, 5);
  // 61 pixels take 244 bytes and each row 256. Code that ignored the stride would drift by three
  // pixels a row.
  const std::size_t stride = w * 4 + 12;
  const auto bgrx_a = as_bgrx(a, stride), bgrx_b = as_bgrx(b, stride);
  const auto side_a = velmo::compare::prepare_overlay_side({bgrx_a.data(), stride, PixelOrder::Bgrx}, w, h);
  const auto side_b = velmo::compare::prepare_overlay_side({bgrx_b.data(), stride, PixelOrder::Bgrx}, w, h);
  std::vector<std::uint8_t> out(std::size_t{w} * h * 4);
  velmo::compare::compose_overlay(side_a, side_b, out.data());
  EXPECT_EQ(out, overlay_diff(a.px.data(), b.px.data(), w, h));
  // The ink array carries no length of its own, so its end is worked out from w * h. Checking it
  // apart from the picture tells a reading error from a composing one.
  EXPECT_EQ(std::vector<std::uint8_t>(side_a.ink.get(), side_a.ink.get() + std::size_t{w} * h),
            velmo::compare::ink_map(a.px.data(), w, h));
}

}  // namespace
