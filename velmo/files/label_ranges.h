// The page numbering of an open document as ranges, for the dialog that
// edits it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmo::files {

// [{start, style, prefix, first}] that reproduce the labels (one per page;
// none: the page's number); [] when no page has a label.
nlohmann::ordered_json label_ranges_json(const std::vector<std::optional<std::string>>& labels);

}  // namespace velmo::files
