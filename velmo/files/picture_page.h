// The page a picture gets when it becomes a page of its own.
#pragma once

#include <cstdint>

namespace velmo::files {

struct PageSize {
  float width = 0;
  float height = 0;
};

// Pixels at 96 per inch (× 0.75 points), fitted inside an A4 sheet in the
// picture's own orientation (842 pt on the longer side, 595 on the shorter),
// never enlarged, each side at least 1 point.
PageSize picture_page_size(std::uint32_t pixel_width, std::uint32_t pixel_height);

}  // namespace velmo::files
