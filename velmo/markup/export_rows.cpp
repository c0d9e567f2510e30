/*
 * Flattens one markup into the row of text and numbers that gets exported, and derives the date
 * and document name that go with it. export_row copies plain fields, fills some gaps from
 * fallbacks and takes value, unit and text from measure_markup. The functions share no state and
 * need no set order.
 */
#include "velmo/markup/export_rows.h"

#include <fmt/format.h>

#include "velmo/text/utf8.h"

namespace velmo::markup {

std::string export_date(std::string_view modified) {
  constexpr std::size_t length = 10;
  if (modified.size() < length) return {};
  // UTF-8 continuation bytes have 10 as their top two bits, so such a byte at index 10 belongs to
  // a character begun before the cut.
  const bool splits_char =
      modified.size() > length && (static_cast<unsigned char>(modified[length]) & 0xC0) == 0x80;
  return splits_char ? std::string() : std::string(modified.substr(0, length));
}

std::string export_document_name(std::string_view path) {
  // The last named component: trailing separators and "." components do not count.
  while (!path.empty()) {
    // "/a/b/./" shrinks to "/a/b/.", "/a/b/" and then "/a/b", one character a turn.
    if (path.ends_with('/')) path.remove_suffix(1);
    else if (path == "." || path.ends_with("/.")) path.remove_suffix(1);
    else break;
  }
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last == "..") return {};
  std::string name;
  name.reserve(last.size());
  for (std::size_t i = 0; i < last.size();) text::append_utf8(name, text::next_code_point_or_replacement(last, i));
  return name;
}

ExportRow export_row(const Markup& markup, std::span<const std::string> sheets, Units units) {
  ExportRow row;
  row.no = markup.no;
  // Pages count from 0 in a markup, so page 4 with three sheet names gives "5".
  row.sheet = markup.page < sheets.size() ? sheets[markup.page] : std::to_string(markup.page + 1);
  row.page = markup.page + 1;
  row.type = markup.subtype.empty() ? std::string(kind_type_name(markup.kind)) : markup.subtype;
  row.subject = markup.subject;
  row.comment = markup.comment.empty() ? markup.text : markup.comment;
  row.status = markup.status;
  row.assignee = markup.assignee;
  row.author = markup.author;
  row.date = export_date(markup.modified);
  // Without a measurement the value stays unset and the unit and measurement stay empty.
  if (auto measured = measure_markup(markup, units.area, units.length)) {
    row.value = measured->shown;
    row.unit = measured->unit;
    row.measurement = measured->volumeText ? fmt::format("{}, {} volume", measured->text, *measured->volumeText)
                                           : measured->text;
  }
  const Rgb& c = markup.style.color;
  row.colour = fmt::format("#{:02X}{:02X}{:02X}", c.r, c.g, c.b);
  return row;
}

}  // namespace velmo::markup
