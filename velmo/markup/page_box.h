// The visible box of a page in PDF user space, with its display rotation.
#pragma once

#include <cstdint>

namespace velmo::markup {

struct PageBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // 0, 1, 2, 3 for 0°, 90°, 180°, 270° of display rotation.
  int rotation = 0;
  // A quarter turn shows the page with width and height swapped.
  bool swapped() const { return rotation == 1 || rotation == 3; }
  friend bool operator==(const PageBox&, const PageBox&) = default;
};

}  // namespace velmo::markup
