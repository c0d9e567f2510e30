// The markup list as an XLSX workbook: the sheet "Markups" with one row per
// markup, and "Totals" with the measured quantities summed by subject and unit.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "velmo/markup/export_rows.h"

namespace velmo::markup {

// Builds the workbook and saves it at `path`; the XLSX writer's error text on
// failure (nothing is saved when the failure comes before the save).
std::expected<void, std::string> write_markups_workbook(std::span<const ExportRow> rows,
                                                        const std::filesystem::path& path,
                                                        std::string_view document_name);

}  // namespace velmo::markup
