// Searching every object of a PDF file for marked texts, in their literal
// and hexadecimal forms. Pictures, cross-reference streams and embedded font
// programs are skipped.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Only the smart pointers of the standard library cross our code.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDFObjectHandle.hh>

namespace velmo::pdf {

// Two lower-case hexadecimal digits per byte.
std::string hex_string(std::string_view bytes);

// The forms a marked text is searched for: its words joined by single
// spaces, that in compact lower-case form, and the hexadecimal forms of
// both. Empty when the normalised text has 2 characters or fewer.
struct SearchForms {
  std::string normalised;
  std::string compact_lower;
  std::string hex_normalised;
  std::string hex_compact;
};
std::vector<SearchForms> search_forms(const std::vector<std::string>& texts);

// The number of objects of the file in which a form was found, each counted
// once; the reader's error text when the file cannot be read.
std::expected<std::uint64_t, std::string> count_objects_with(std::span<const std::uint8_t> file,
                                                             const std::vector<SearchForms>& needles);

// An annotation's rectangle (left, bottom, right, top), normalised; none
// when it is not four numbers.
std::optional<std::array<double, 4>> annot_rect(QPDFObjectHandle annot);

// Rectangles (left, bottom, right, top in page space) by page index.
using PageRects = std::map<std::size_t, std::vector<std::array<float, 4>>>;

// The form widgets of the file, on a page or only in the form's field tree,
// that overlap a rectangle of their page (any page's when the widget names
// none): a field whose value and appearance lay under a mark and survived.
std::expected<std::uint64_t, std::string> count_widgets_under(std::span<const std::uint8_t> file,
                                                              const PageRects& rects);

}  // namespace velmo::pdf
