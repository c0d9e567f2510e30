// Putting the pages of the open document in a new order by writing its page
// tree anew. PDFium finds the page it takes out or puts in by walking the
// tree's kids from the first, so on a flat tree of thousands of pages moving
// most of them one at a time costs a walk of the tree per page; writing the
// tree in its new order, balanced, costs one save and one load instead, and
// leaves a tree on which later moves walk a few dozen kids.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

// Most kids of one page-tree node written by `rewrite_page_order`.
inline constexpr std::size_t kPageTreeFanOut = 64;

// Puts the page now at index `from[i]` at index i, for every i, moving the
// page entries with them; `from` must list every index once. Sizes, labels
// and revisions stay as they are. On failure nothing has changed.
std::expected<void, std::string> rewrite_page_order(pdf::EngineDoc& doc, const std::vector<int>& from);

}  // namespace velmo::doc
