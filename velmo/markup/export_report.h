// The markups summary: a PDF of A4 landscape pages listing the export rows as
// a table, drawn with the base-14 Helvetica fonts (not embedded).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "velmo/markup/export_rows.h"

namespace velmo::markup {

// The whole PDF file. `report_date` is the date shown in the subtitle.
std::string markups_report_pdf(std::span<const ExportRow> rows, std::string_view document_name,
                               std::string_view report_date);

// Today's local date as the report shows it ("5 Mar 2026"), with English
// month names whatever the locale.
std::string report_date_today();

// Appends one text-showing operation: font resource, size, baseline start.
void pdf_show_text(std::string& content, std::string_view font, double size, double x, double y,
                   std::string_view text);

}  // namespace velmo::markup
