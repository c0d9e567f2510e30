// The markup list as a CSV file: UTF-8 with a byte-order mark (so spreadsheet
// programs read it as UTF-8), comma-separated, every line ending CR LF.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "velmo/markup/export_rows.h"

namespace velmo::markup {

// Quoted (inner quotes doubled) only when it holds a comma, a double quote,
// a carriage return or a line feed.
std::string csv_field(std::string_view text);

// A measured value rounded to four decimals, in its shortest plain form
// (12.5, 3, 0.0001).
std::string csv_value(double value);

// The whole file: byte-order mark, heading line, one line per row.
std::string markups_csv(std::span<const ExportRow> rows);

}  // namespace velmo::markup
