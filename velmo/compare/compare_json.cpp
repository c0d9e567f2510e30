/*
 * Builds the change list's JSON by appending to one string, which fixes the key order and lets the
 * rectangles use their own number format.
 */
#include "velmo/compare/compare_json.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "velmo/base/json/write.h"

namespace velmo::compare {

void ser_field_rects(std::string& out, bool first, std::string_view key,
                     const std::vector<std::array<float, 4>>& rects) {
  if (!first) out += ',';
  // Writing the key as a JSON value adds its quotes and any escapes.
  out += json::write_json(nlohmann::ordered_json(std::string(key)));
  out += ':';
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& rect : rects) {
    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    for (float v : rect) values.push_back(json::json_f32(v));
    list.push_back(std::move(values));
  }
  // with_point keeps whole coordinates as reals: 296 is written 296.0.
  out += json::write_json(list, json::WholeReals::with_point);
}

std::string compare_changes_json(const pdf::CompareChangesResult& result) {
  std::string out = "{";
  ser_field_rects(out, true, "regions", result.regions);
  out += result.raster_only ? ",\"rasterOnly\":true}" : ",\"rasterOnly\":false}";
  return out;
}

}  // namespace velmo::compare
