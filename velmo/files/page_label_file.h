// Writing a whole file again with its page numbering made explicit.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace velmo::files {

// `bytes` read with the object-level reader, the catalog's PageLabels
// replaced by the ranges that reproduce `labels` (one per page; none: the
// page's 1-based position), and the file written out whole. Errors are the
// reader's or the writer's texts.
std::expected<std::string, std::string> with_page_labels(const std::string& bytes,
                                                         const std::vector<std::optional<std::string>>& labels);

}  // namespace velmo::files
