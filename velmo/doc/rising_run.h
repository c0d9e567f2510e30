// Which pages may stay where they are when a document's pages are put in a
// new order: those of one longest rising run of their present positions.
#pragma once

#include <vector>

namespace velmo::doc {

// Marks one longest strictly rising run (not necessarily contiguous) of `values`.
std::vector<bool> longest_rising_run(const std::vector<int>& values);

}  // namespace velmo::doc
