/*
 * Turns mark templates into text and works out, with plain arithmetic, where copies of a watermark
 * go. Tiling uses one grid for two purposes: tiled_grid_size counts its places so that a caller
 * can refuse a huge one, and mark_text_box walks them and keeps those near the page.
 */
#include "velmo/doc/mark_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmo::doc {
namespace {

void replace_all(std::string& text, std::string_view token, std::string_view value) {
  // The search resumes after the inserted value, so a value that holds its own token does not loop
  // for ever.
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
}

std::string padded(std::uint32_t number, std::uint64_t digits, std::uint64_t most_digits) {
  std::string text = std::to_string(number);
  const std::size_t width = static_cast<std::size_t>(std::min(digits, most_digits));
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// ceil(r / pitch) as a 32-bit count; no pitch, or a tiny one, gives the most.
std::int64_t steps_within(double r, double pitch) {
  // The limit is tested before the cast, since converting an out-of-range double to an integer is
  // undefined.
  constexpr double most = std::numeric_limits<std::int32_t>::max();
  const double steps = std::ceil(r / pitch);
  if (!(steps < most)) return static_cast<std::int64_t>(most);  // also NaN
  return std::max<std::int64_t>(static_cast<std::int64_t>(steps), std::numeric_limits<std::int32_t>::min());
}

struct Grid {
  double px = 0, py = 0;
  std::int64_t columns = 0, rows = 0;  // A and B: the grid runs from -A-1 to A+1
};

// The reach r is half the page diagonal plus one box width, so the grid covers the page at
// whatever angle it is turned. A 300 × 64 box on 595 × 842 gives pitches 396 and 192, r about
// 815.5, and so 3 columns and 5 rows.
Grid tiling_grid(const MarkBox& box) {
  Grid g;
  g.px = box.w + 1.5 * box.h;
  g.py = 3 * box.h;
  const double r = std::hypot(box.page_w, box.page_h) / 2 + box.w;
  g.columns = steps_within(r, g.px);
  g.rows = steps_within(r, g.py);
  return g;
}

}  // namespace

std::string expand_mark_tokens(const MarkTokenContext& context, std::string_view template_text) {
  const edit::Marks& marks = context.marks;
  std::string text(template_text);
  replace_all(text, "{page}", std::to_string(marks.start + context.index));
  replace_all(text, "{pages}", std::to_string(marks.start + context.count - 1u));
  replace_all(text, "{date}", marks.date);
  replace_all(text, "{file}", context.file_name);
  replace_all(text, "{bates}", marks.bates_prefix + padded(marks.bates_start + context.index, marks.bates_digits, context.most_digits));
  return text;
}

std::string standard_font_name(const std::string* font) {
  if (!font) return "Helvetica";
  if (*font == "helvetica-bold") return "Helvetica-Bold";
  if (*font == "times") return "Times-Roman";
  if (*font == "times-bold") return "Times-Bold";
  if (*font == "courier") return "Courier";
  if (*font == "courier-bold") return "Courier-Bold";
  return "Helvetica";
}

std::uint64_t tiled_grid_size(const MarkBox& box) {
  const Grid g = tiling_grid(box);
  // Counting from -n-1 to n+1 gives 2n+3 places: 3 columns and 5 rows make 9 × 13 = 117.
  const auto span = [](std::int64_t n) { return static_cast<std::uint64_t>(std::max<std::int64_t>(2 * n + 3, 0)); };
  return span(g.columns) * span(g.rows);
}

std::vector<MarkCentre> mark_text_box(const MarkBox& box) {
  const double c = std::cos(box.angle), s = std::sin(box.angle);
  // Half the height and width of the upright rectangle around the turned box.
  const double half_tall = box.h * std::abs(c) / 2 + box.w * std::abs(s) / 2;
  const double half_wide = box.h * std::abs(s) / 2 + box.w * std::abs(c) / 2;
  const double w = box.page_w, h = box.page_h;
  if (!box.tile) {
    const double edge = std::max(box.margin, 24.0);
    if (box.position == "top") return {{w / 2, edge + half_tall}};
    if (box.position == "bottom") return {{w / 2, h - edge - half_tall}};
    return {{w / 2, h / 2}};
  }
  const Grid g = tiling_grid(box);
  std::vector<MarkCentre> centres;
  for (std::int64_t j = -g.rows - 1; j <= g.rows + 1; ++j) {
    for (std::int64_t k = -g.columns - 1; k <= g.columns + 1; ++k) {
      // Testing against 0 rather than 1 also catches negative odd rows, where the remainder is -1.
      const double along = (j % 2 != 0 ? double(k) + 0.5 : double(k)) * g.px;
      const double across = double(j) * g.py;
      const double x = w / 2 + along * c - across * s;
      // Both terms are subtracted because view space has y running down while the angle is
      // anticlockwise.
      const double y = h / 2 - along * s - across * c;
      if (-half_wide < x && x < w + half_wide && -half_tall < y && y < h + half_tall) centres.push_back({x, y});
    }
  }
  return centres;
}

}  // namespace velmo::doc
