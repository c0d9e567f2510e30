// Records the markup reader and the incremental writer share that hold no
// PDF objects: why a file cannot take markups, the markups as the file holds
// them, and the mapping between PDF user space and page view coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velmo/markup/page_box.h"
#include "velmo/markup/records.h"

namespace velmo::markup {

// What the writer appends an update to; holds objects of the loaded file
// (velmo/markup/parse/file_structure.h).
struct FileStructure;

// Why markups cannot be written into the file. `reason` is the document's
// read-only note and the error of a save into the file itself; `copyReason`
// the error of a save into another file (none: `reason` applies there too).
struct WriteBlock {
  std::string reason;
  std::optional<std::string> copyReason;
  friend bool operator==(const WriteBlock&, const WriteBlock&) = default;
};

// Markup id → the markup exactly as last read from or written to the file:
// the baseline a save finds changes against.
using WrittenMarkups = std::map<std::uint32_t, Markup>;

// A page's box in PDF points and its clockwise quarter turns, as read from the
// file. The markup model keeps the same record per page as its page box.
using PageFrame = PageBox;

// PDF user space → page view coordinates (top-left of the page as shown, y down).
Point pdf_to_view(const PageFrame& frame, Point pdf);
// Page view coordinates → PDF user space.
Point view_to_pdf(const PageFrame& frame, Point view);
// The view rectangle spanned by two PDF corners given in any order.
Rect pdf_rect_to_view(const PageFrame& frame, const std::array<double, 4>& pdf_rect);
// x, y pairs of a flat number list; a trailing odd number is dropped.
std::vector<Point> pdf_points_to_view(const PageFrame& frame, std::span<const double> numbers);
// The bounding box of every four points (eight numbers); a shorter rest is ignored.
std::vector<Rect> quads_to_rects(const PageFrame& frame, std::span<const double> numbers);

}  // namespace velmo::markup
