// 32-bit floats in JSON written in their own shortest form: nlohmann would
// widen a float to double and print its binary noise (0.10000000149011612).
#pragma once

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "velmo/shell/json/number_format.h"

namespace velmo::pdf {

inline nlohmann::ordered_json json_float(float value) {
  if (!std::isfinite(value)) return nullptr;
  // The double nearest to the float's shortest text prints as that text.
  return std::strtod(velmo::json::format_float(value).c_str(), nullptr);
}

}  // namespace velmo::pdf
