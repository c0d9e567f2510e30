// Reading one annotation dictionary into a markup: kind, geometry in page
// view coordinates, style, depth, measurement scale and texts. Annotations of
// other programs map to the nearest kind through their standard entries;
// nothing here fails, an unreadable geometry just gives no markup.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/markup/parse/file_records.h"
#include "velmo/markup/parse/read_value.h"
#include "velmo/markup/records.h"
#include "velmo/markup/store.h"

namespace velmo::markup {

// The page an annotation sits on, as the document reader found it.
struct AnnotPage {
  PageFrame frame;
  std::optional<Scale> sheetScale;
  std::span<const Viewport> viewports;
};

// The markup of an annotation of one of the eleven known subtypes (Square,
// Circle, Text, FreeText, Line, Polygon, PolyLine, Ink, Highlight, StrikeOut,
// Underline), or none.
std::optional<Markup> read_annot_style(ReadValue annot, std::string_view subtype,
                                       const AnnotPage& page);

// The base style: border, line endings, colours, cloud intensity, opacity.
Style read_border(ReadValue annot);
// A colour array of one (gray), three (RGB) or four (CMYK) numbers.
std::optional<Rgb> read_annot_color(ReadValue dict, std::string_view key);
// A number written in the dictionary itself (a reference does not count).
std::optional<double> read_annot_number(ReadValue dict, std::string_view key);
// Rect shrunk by RD when RD fits, in page view coordinates.
std::optional<Rect> read_rect_diff(ReadValue annot, const PageFrame& frame);

struct DefaultAppearance {
  std::optional<double> fontSize;
  std::optional<Rgb> color;
};
DefaultAppearance parse_default_appearance(std::string_view da);

struct FontChoice {
  FontFamily family = FontFamily::helvetica;
  bool bold = false;
  bool italic = false;
};
FontChoice parse_font_name(std::string_view da, std::string_view ds);

// D:20240131143000+05'30' → 2024-01-31T14:30:00+05:30; empty when unreadable.
std::string parse_pdf_date(std::string_view date);

// Texts, dates, status, assignee, number and name of an annotation, with the
// geometry and style given.
Markup read_annot_texts(ReadValue annot, MarkupKind kind, Geom geom, Style style);

std::vector<Point> geom_points(const Geom& geom);

}  // namespace velmo::markup
