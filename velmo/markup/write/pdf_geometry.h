// Markup geometry in PDF terms, for the annotation writer: page-view points
// to user space by the page's rotation, numbers to three decimals, and the
// border style, line ending and rectangle-difference entries.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "velmo/markup/page_box.h"
#include "velmo/markup/pdfobj/pdf_object.h"
#include "velmo/markup/records.h"

namespace velmo::markup {

// Halves away from zero.
double round_to(double value, int decimals);
// The number to three (two) decimals as a PDF number: 772, 100.123.
PdfObject rounded_number(double value);
PdfObject rounded_number2(double value);
PdfObject rounded_number_array(std::span<const double> values);
// Content-stream text of a number to three decimals: "772", "100.123".
std::string pdf_number_text(double value);
// The colour as [r g b] in 0 to 1, three decimals each.
PdfObject pdf_rgb_array(Rgb color);

// `RD` of an annotation whose rectangle is A and whose drawn shape is B, both
// [x0, y0, x1, y1] in user space: left, top, right, bottom, never negative.
PdfObject pdf_rect(const std::array<double, 4>& annot, const std::array<double, 4>& inner);

PdfObject border_style_dict(double width, LineStyle line);
PdfObject line_endings_array(LineEnd head, LineEnd tail);
std::string_view line_end_pdf_name(LineEnd end);

// x, y, x, y, ... in user space, unrounded.
std::vector<double> pdf_points(const PageBox& box, std::span<const Point> points);
// "x y" for a content stream.
std::string view_to_pdf_point(const PageBox& box, Point point);
// "r g b" in 0 to 1 for the colour operators.
std::string pdf_color_text(Rgb color);

}  // namespace velmo::markup
