// 32-bit floats in JSON written in their own shortest form: nlohmann would
// widen a float to double and print its binary noise (0.10000000149011612).
#pragma once

#include <cmath>

#include <nlohmann/json.hpp>

#include "velmo/base/json/write.h"

namespace velmo::pdf {

inline nlohmann::ordered_json json_float(float value) {
  if (!std::isfinite(value)) return nullptr;
  // The shared writer's conversion is locale-independent; GTK sets the
  // process locale, and a comma-decimal one would misread strtod's input.
  return velmo::json::json_f32(value);
}

}  // namespace velmo::pdf
