// Measurement of the six measurement kinds, in the user's display units.
#pragma once

#include <optional>
#include <string>

#include "velmo/markup/records.h"

namespace velmo::markup {

enum class LengthUnit : std::uint8_t { mm, cm, m, in, ft, ftIn };
enum class AreaUnit : std::uint8_t { mm2, cm2, m2, in2, ft2 };

// The user's display units, copied from the preferences once per command.
struct Units {
  LengthUnit length = LengthUnit::mm;
  AreaUnit area = AreaUnit::m2;
};

// The settings' names ("mm", "ftIn", "m2"); an unknown or missing name gives
// the defaults mm and m2.
LengthUnit length_unit_from(std::string_view name);
AreaUnit area_unit_from(std::string_view name);

struct MeasureInfo {
  double value = 0;       // mm, mm², points counted or degrees
  std::string quantity;   // "length", "area", "count", "angle", "radius"
  double shown = 0;       // value in the chosen unit, unrounded
  std::string unit;       // unit label
  std::string text;       // the label the user sees
  std::optional<double> perimeter;  // area only, mm
  std::optional<std::string> perimeterText;
  std::optional<double> volume;  // area with a depth only, mm³
  std::optional<std::string> volumeText;
};

// None for kinds that are not measured and for measurement kinds whose
// geometry is not a polyline.
std::optional<MeasureInfo> measure_markup(const Markup& markup, AreaUnit area, LengthUnit length);

std::string format_length(double mm, LengthUnit unit);

// Fixed decimals, commas between thousands, no sign on a value that rounds to zero.
std::string format_number(double value, int decimals);

}  // namespace velmo::markup
