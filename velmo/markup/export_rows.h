// One exported markup as the three exports (CSV, summary report, workbook)
// share it, and the rules that turn a markup into one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/markup/measure.h"
#include "velmo/markup/records.h"

namespace velmo::markup {

// The fourteen columns, in this order.
struct ExportRow {
  std::uint32_t no = 0;
  std::string sheet;
  std::uint64_t page = 0;  // from 1
  std::string type;
  std::string subject;
  std::string comment;
  std::string status;
  std::string assignee;
  std::string author;
  std::string date;  // year-month-day of the last change
  std::optional<double> value;  // in the user's unit; measurements only
  std::string unit;
  std::string measurement;
  std::string colour;  // "#RRGGBB"
};

// Column headings of the CSV and of the workbook's first sheet.
inline constexpr std::string_view export_headings[] = {
    "No.", "Sheet", "Page", "Type", "Subject", "Comment", "Status",
    "Assignee", "Author", "Date", "Value", "Unit", "Measurement", "Colour"};

// `sheets` names the pages by index; a page beyond it is named by its number.
ExportRow export_row(const Markup& markup, std::span<const std::string> sheets, Units units);

// The date part of a timestamp: its first ten bytes, or empty when it is
// shorter or the cut would split a character.
std::string export_date(std::string_view modified);

// The file name of a document path with its extension, invalid UTF-8 replaced;
// empty when the path has none.
std::string export_document_name(std::string_view path);

}  // namespace velmo::markup
