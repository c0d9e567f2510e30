/*
 * Checks the rounding, saturation and refusal of rectangles with a table of hand-worked cases.
 */
#include "velmo/services/snap_layout.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace velmo::shell {
namespace {

TEST(SnapSinkRect, ScalesAndRoundsEachEdge) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::optional<std::array<double, 4>> rect;
    double scale;
    std::optional<SinkRect> placed;
  };
  // In the second case the edges 0.5 and 1.5 become 1 and 2, width 1, while -0.5 and 0.5 become -1
  // and 1, height 2. At 1e12 both side edges saturate to the same limit, which leaves width 0 but
  // still a rectangle. Not-a-number as left gives 0 for both edges, but as width it gives nothing.
  const std::vector<Case> cases = {
      {std::array{100.2, 0.0, 46.0, 32.0}, 1.5, SinkRect{150, 0, 69, 48}},
      {std::array{0.5, -0.5, 1.0, 1.0}, 1.0, SinkRect{1, -1, 1, 2}},  // halves away from zero
      {std::array{10.0, 20.0, 30.0, 40.0}, 1.0, SinkRect{10, 20, 30, 40}},
      {std::array{1e12, 0.0, 10.0, 10.0}, 1.0, SinkRect{max, 0, 0, 10}},
      {std::array{-1e12, 0.0, 10.0, 10.0}, 2.0, SinkRect{min, 0, 0, 20}},
      {std::array{nan, 0.0, 10.0, 10.0}, 1.0, SinkRect{0, 0, 0, 10}},
      {std::nullopt, 1.0, std::nullopt},
      {std::array{10.0, 10.0, 0.0, 32.0}, 1.0, std::nullopt},
      {std::array{10.0, 10.0, 46.0, -1.0}, 1.0, std::nullopt},
      {std::array{10.0, 10.0, nan, 32.0}, 1.0, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(snap_sink_rect(cases[i].rect, cases[i].scale), cases[i].placed) << "case " << i;
}

}  // namespace
}  // namespace velmo::shell
