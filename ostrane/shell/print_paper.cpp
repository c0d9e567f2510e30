/*
 * Tests the paper size, then the margins' signs, then the room left, and answers the first
 * failure's sentence.
 */
#include "ostrane/shell/print_paper.h"

namespace ostrane::shell {

std::optional<std::string> unprintable_paper(double width_mm, double height_mm, const std::array<double, 4>& margins_mm) {
  const auto [top, right, bottom, left] = margins_mm;
  // Written as "not more than 0" so that NaN is refused too.
  if (!(width_mm > 0) || !(height_mm > 0)) return "The paper has no size: its width and height must be more than 0 mm.";
  if (top < 0 || right < 0 || bottom < 0 || left < 0) return "The margins cannot be less than 0 mm.";
  if (left + right >= width_mm || top + bottom >= height_mm)
    return "The margins leave no room to print: left and right together must be less than the paper's width, "
           "and top and bottom together less than its height.";
  return std::nullopt;
}

}  // namespace ostrane::shell
