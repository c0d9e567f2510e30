/*
 * Checks first which papers are refused, then the exact sentence for each of the three reasons.
 * The table looks only at whether there is a refusal, so a changed wording fails just the second
 * test.
 */
#include "ostrane/shell/print_paper.h"

#include <gtest/gtest.h>

namespace {

using ostrane::shell::unprintable_paper;

// `margins` is in the function's order: top, right, bottom, left.
struct Paper {
  double width, height;
  std::array<double, 4> margins;
  bool printable;
};

TEST(UnprintablePaper, RefusesPaperThatLeavesNoPrintableArea) {
  // The 148 mm rows test the edge: 73.9 + 74 = 147.9 leaves room, while 74 + 74 = 148 does not.
  const Paper cases[] = {
      {210, 297, {10, 15, 20, 25}, true},
      {210, 297, {0, 0, 0, 0}, true},
      {148, 210, {10, 73.9, 10, 74}, true},
      {148, 210, {10, 80, 10, 80}, false},   // A5 with 80 mm left and right
      {148, 210, {10, 74, 10, 74}, false},   // the margins meet
      {100, 100, {60, 60, 60, 60}, false},
      {100, 100, {50, 10, 50, 10}, false},   // no height left
      {0, 0, {0, 0, 0, 0}, false},
      {210, 0, {0, 0, 0, 0}, false},
      {-210, 297, {0, 0, 0, 0}, false},
      {210, 297, {-5, 0, 0, 0}, false},
  };
  for (const Paper& paper : cases) {
    const auto refused = unprintable_paper(paper.width, paper.height, paper.margins);
    EXPECT_EQ(!refused, paper.printable) << paper.width << " x " << paper.height << " mm, left " << paper.margins[3];
  }
}

TEST(UnprintablePaper, SaysWhatIsWrong) {
  // Zero margins on zero paper would also fail the room test (0 >= 0), so this sentence shows that
  // the size is tested first.
  EXPECT_EQ(unprintable_paper(0, 0, {0, 0, 0, 0}), "The paper has no size: its width and height must be more than 0 mm.");
  EXPECT_EQ(unprintable_paper(148, 210, {10, 80, 10, 80}),
            "The margins leave no room to print: left and right together must be less than the paper's width, "
            "and top and bottom together less than its height.");
  EXPECT_EQ(unprintable_paper(210, 297, {0, -1, 0, 0}), "The margins cannot be less than 0 mm.");
}

}  // namespace
