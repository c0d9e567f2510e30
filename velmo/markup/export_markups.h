// The `export_markups` command: the chosen markups of one open drawing as a
// CSV file, a PDF summary report or an XLSX workbook, by the destination's
// extension.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/markup/measure.h"
#include "velmo/markup/session.h"

namespace velmo::markup {

enum class ExportFormat : std::uint8_t { csv, report, workbook };

// ".xlsx" in any letter case is the workbook, else ".pdf" the report, anything
// else CSV.
ExportFormat export_format_for(std::string_view dest);

struct ExportRequest {
  std::uint32_t doc = 0;
  std::string dest;
  std::optional<std::vector<std::uint32_t>> ids;  // in the order wanted; none exports all
  std::vector<std::string> sheets;                // sheet name per page index
};

// How an export reaches the disk. Both leave the destination either as it was
// or wholly the new file (temporary sibling, flushed, renamed over it); the
// destination's folder must exist. Errors are the system's or the library's text.
struct ExportFiles {
  std::function<std::expected<void, std::string>(const std::filesystem::path& target, std::string_view bytes)>
      write_bytes;
  // For content a library writes itself: `fill` gets the temporary's path.
  std::function<std::expected<void, std::string>(
      const std::filesystem::path& target,
      const std::function<std::expected<void, std::string>(const std::filesystem::path& temp)>& fill)>
      write_by;
};

// The number of rows written. Holds the session map's lock from the look-up
// until the file is written; `units` are copied from the preferences before.
std::expected<std::uint32_t, std::string> export_markups(SessionMap& sessions, Units units,
                                                         const ExportRequest& request, const ExportFiles& files);

}  // namespace velmo::markup
