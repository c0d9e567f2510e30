// Whether a page setup leaves anything to print on: paper of no size, or
// margins that meet or cross, give the printer no page at all.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace ostrane::shell {

// The sentence that refuses such paper, or none when it can be printed on.
// Margins are top, right, bottom, left, all in millimetres.
std::optional<std::string> unprintable_paper(double width_mm, double height_mm, const std::array<double, 4>& margins_mm);

}  // namespace ostrane::shell
