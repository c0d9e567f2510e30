/*
 * Works out how a new markup looks and how a style patch changes it. Sizes grow with the page:
 * display_unit turns the page diagonal into a factor, default_style multiplies its base sizes by
 * it, and apply_style_patch uses it for the patch's relative sizes. draft_style chains the last
 * two, so the patch is laid over the defaults of the kind.
 */
#include "velmo/markup/style_rules.h"

#include <algorithm>
#include <cmath>

namespace velmo::markup {

namespace {

// Diagonal of a 595 × 842 point (A4) page.
constexpr double default_diagonal = 1031.0135789600445;

// A missing size counts as 1, and values outside the range are pulled in: 10 becomes 4.
double size_factor(std::optional<double> size) {
  return size ? std::clamp(*size, 0.3, 4.0) : 1.0;
}

constexpr Rgb measure_blue{37, 99, 235};

}  // namespace

// An A4 page gives about 1.03 and a 2384 × 1684 one about 2.92. A page index past the end is
// treated as A4, and an empty box ends at the lower limit, 0.8.
double display_unit(std::span<const PageBox> boxes, std::uint64_t page) {
  double diagonal = default_diagonal;
  if (page < boxes.size()) {
    const PageBox& box = boxes[page];
    diagonal = std::hypot(box.x1 - box.x0, box.y1 - box.y0);
  }
  return std::clamp(diagonal / 1000.0, 0.8, 5.0);
}

Style default_style(MarkupKind kind, double unit, std::optional<double> size) {
  const double m = unit * size_factor(size);
  Style style;
  style.color = {229, 50, 45};
  style.width = std::max(0.8 * m, 0.5);
  style.opacity = 1;
  style.fill.reset();
  style.fillOpacity = 0.25;
  // On A4, 4.5 × 1.03 is about 4.6, so the lower limit of 7 applies; on a 2384 × 1684 page the
  // result is about 13.1.
  style.fontSize = std::clamp(4.5 * m, 7.0, 40.0);
  switch (kind) {
    case MarkupKind::arrow: style.tail = LineEnd::openArrow; break;
    case MarkupKind::highlight:
      style.color = {255, 212, 0};
      style.fill = Rgb{255, 212, 0};
      style.fillOpacity = 0.45;
      break;
    case MarkupKind::text: style.width = 0; break;
    case MarkupKind::callout: style.head = LineEnd::openArrow; break;
    case MarkupKind::note: style.color = {240, 100, 36}; break;
    case MarkupKind::length:
    case MarkupKind::path:
      style.color = measure_blue;
      style.head = style.tail = LineEnd::butt;
      break;
    case MarkupKind::area:
      style.color = {14, 159, 110};
      style.fillOpacity = 0.18;
      break;
    case MarkupKind::count: style.color = {192, 38, 211}; break;
    case MarkupKind::angle:
    case MarkupKind::radius: style.color = measure_blue; break;
    default: break;
  }
  // Has to come after the switch, so that the text takes the colour of the kind and not the
  // initial red.
  style.textColor = style.color;
  return style;
}

void apply_style_patch(Style& style, const StylePatch& patch, MarkupKind kind, double unit) {
  if (patch.color) {
    // Parts that followed the old colour follow the new one.
    if (style.fill == style.color) style.fill = *patch.color;
    if (style.textColor == style.color) style.textColor = *patch.color;
    style.color = *patch.color;
  }
  if (patch.width) style.width = std::clamp(*patch.width, 0.0, 50.0);
  if (patch.opacity) style.opacity = std::clamp(*patch.opacity, 0.05, 1.0);
  if (patch.fill) {
    const auto& channels = *patch.fill;
    // A list of any other length, such as an empty one, removes the fill.
    if (channels.size() == 3)
      style.fill = Rgb{channels[0], channels[1], channels[2]};
    else
      style.fill.reset();
  }
  if (patch.fillOpacity) style.fillOpacity = std::clamp(*patch.fillOpacity, 0.0, 1.0);
  if (patch.fontSize) style.fontSize = std::clamp(*patch.fontSize, 4.0, 144.0);
  if (patch.textColor) style.textColor = *patch.textColor;
  if (patch.line) style.line = *patch.line;
  if (patch.head) style.head = *patch.head;
  if (patch.tail) style.tail = *patch.tail;
  if (patch.font) style.font = *patch.font;
  if (patch.bold) style.bold = *patch.bold;
  if (patch.italic) style.italic = *patch.italic;
  if (patch.align) style.align = *patch.align;
  if (patch.cloud) style.cloud = std::clamp(*patch.cloud, 0.25, 4.0);
  if (patch.rounded) style.rounded = *patch.rounded;

  const double m = unit * size_factor(patch.size);
  // Comes after the absolute width and wins if both are given. With unit 1 and size 2, a widthU of
  // 3 gives 6 points.
  if (patch.widthU) style.width = std::clamp(*patch.widthU * m, 0.0, 50.0);
  if (patch.fontU) style.fontSize = std::clamp(*patch.fontU * m, 4.0, 144.0);

  // A highlight is its fill: recolouring it always recolours the fill.
  if (kind == MarkupKind::highlight && patch.color) style.fill = *patch.color;
}

// The patch's size scales the defaults first; widthU and fontU then replace those results instead
// of multiplying them again.
Style draft_style(MarkupKind kind, const StylePatch& patch, double unit) {
  Style style = default_style(kind, unit, patch.size);
  apply_style_patch(style, patch, kind, unit);
  return style;
}

}  // namespace velmo::markup
