/*
 * Turns export rows into the text of a CSV file, built up in one string and returned. markups_csv
 * writes the headings and then each row's fields in that same order, passing free text through
 * csv_field and measured numbers through csv_value. Nothing is kept between calls and no file is
 * touched.
 */
#include "velmo/markup/export_csv.h"

#include <charconv>
#include <cmath>

namespace velmo::markup {

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string csv_value(double value) {
  if (!std::isfinite(value)) return {};
  double rounded = std::round(value * 10000) / 10000;  // std::round rounds halves away from zero
  // -0.00001 scales to -0.1 and rounds to negative zero, which compares equal to 0 and is replaced
  // by the positive one.
  if (rounded == 0) rounded = 0;  // no "-0"
  char buffer[400];
  // Fixed notation without a precision: the shortest digits that read back
  // as the same number, never an exponent.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string markups_csv(std::span<const ExportRow> rows) {
  std::string out = "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < std::size(export_headings); ++i) {
    if (i) out += ',';
    out += export_headings[i];
  }
  out += "\r\n";
  for (const ExportRow& row : rows) {
    out += std::to_string(row.no);
    out += ',' + csv_field(row.sheet);
    out += ',' + std::to_string(row.page);
    for (const std::string* text : {&row.type, &row.subject, &row.comment, &row.status, &row.assignee, &row.author})
      out += ',' + csv_field(*text);
    out += ',' + row.date;
    // A row without a value still gets its comma, so the later columns stay under their headings.
    out += ',' + (row.value ? csv_value(*row.value) : std::string());
    out += ',' + csv_field(row.unit);
    out += ',' + csv_field(row.measurement);
    out += ',' + row.colour;
    out += "\r\n";
  }
  return out;
}

}  // namespace velmo::markup
