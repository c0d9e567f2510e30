/*
 * Turns the ranges that markup::page_label_ranges finds in the labels into a JSON array, one
 * object per range in the same order.
 */
#include "velmo/files/label_ranges.h"

#include <algorithm>

#include "velmo/markup/write/page_labels.h"

namespace velmo::files {

nlohmann::ordered_json label_ranges_json(const std::vector<std::optional<std::string>>& labels) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  // Also true for an empty list, so a document without pages gives [] as well.
  if (std::none_of(labels.begin(), labels.end(), [](const auto& label) { return label.has_value(); })) return out;
  for (const markup::LabelRange& range : markup::page_label_ranges(labels)) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["start"] = range.start;
    entry["style"] = range.style;
    entry["prefix"] = range.prefix;
    entry["first"] = range.first;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace velmo::files
