// Searching every object of a PDF file for marked texts, in their literal
// and hexadecimal forms. Pictures, cross-reference streams and embedded font
// programs are skipped.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Only the smart pointers of the standard library cross our code.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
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
// once; the reader's error text when the file cannot be read. A protected
// file is read with its password.
std::expected<std::uint64_t, std::string> count_objects_with(std::span<const std::uint8_t> file,
                                                             const std::vector<SearchForms>& needles,
                                                             const std::optional<std::string>& password = {});

// An annotation's rectangle (left, bottom, right, top), normalised; none
// when it is not four numbers.
std::optional<std::array<double, 4>> annot_rect(QPDFObjectHandle annot);

// Rectangles (left, bottom, right, top in page space) by page index.
using PageRects = std::map<std::size_t, std::vector<std::array<float, 4>>>;

// The form widgets of the file, on a page or only in the form's field tree,
// that overlap a rectangle of their page (any page's when the widget names
// none): a field whose value and appearance lay under a mark and survived.
std::expected<std::uint64_t, std::string> count_widgets_under(std::span<const std::uint8_t> file,
                                                              const PageRects& rects,
                                                              const std::optional<std::string>& password = {});

// Text held by resources of the given pages (by index) that nothing on the
// page draws any more: a pattern cell, form or Type 3 font left behind when
// what painted it was redacted. One per such resource entry.
std::expected<std::uint64_t, std::string> count_undrawn_text_on(std::span<const std::uint8_t> file,
                                                                const std::set<std::size_t>& pages,
                                                                const std::optional<std::string>& password = {});

// The file read with libqpdf (with its password when it has one), warnings
// kept quiet; throws libqpdf's exceptions.
void read_saved_file(QPDF& pdf, std::span<const std::uint8_t> file, const std::optional<std::string>& password);

}  // namespace velmo::pdf
