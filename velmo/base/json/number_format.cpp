#include "velmo/base/json/number_format.h"

#include <charconv>
#include <cmath>

namespace velmo::json {

namespace {
template <typename Real>
std::string shortest(Real value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  // to_chars on the value's own type gives the shortest round-trip form of
  // that type; a float widened to double would print its binary noise.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}
}  // namespace

std::string format_float(float value) { return shortest(value); }
std::string format_double(double value) { return shortest(value); }

void append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

}  // namespace velmo::json
