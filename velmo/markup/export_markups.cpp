/*
 * Carries out one export: finds the open document, turns the chosen markups into rows, and passes
 * them to the writer for the format that the destination's ending selects. export_markups drives
 * these steps and returns the first error as text. The bytes reach the disk only through the
 * functions in ExportFiles, so the caller decides how files are replaced.
 */
#include "velmo/markup/export_markups.h"

#include <mutex>

#include "velmo/markup/export_csv.h"
#include "velmo/markup/export_report.h"
#include "velmo/markup/export_rows.h"
#include "velmo/markup/export_workbook.h"

namespace velmo::markup {
namespace {

// Lower-casing the whole path could only matter here through characters that
// lower-case to ASCII letters; none lower-cases to a letter of "xlsx" or "pdf"
// (the Kelvin sign alone becomes "k"), so ASCII case folding of the end suffices.
bool ends_with_folded(std::string_view text, std::string_view lower_suffix) {
  // The subtraction below would wrap around for a text shorter than the suffix.
  if (text.size() < lower_suffix.size()) return false;
  const std::string_view end = text.substr(text.size() - lower_suffix.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = end[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_suffix[i]) return false;
  }
  return true;
}

// The pointers lead into the store, so they are valid only while it stays unchanged, which the
// caller's lock covers. Unknown ids are skipped and repeated ones kept: 9, 5, 5 with only 5
// present selects that markup twice.
std::vector<const Markup*> selected_markups(const MarkupStore& store,
                                            const std::optional<std::vector<std::uint32_t>>& ids) {
  std::vector<const Markup*> selected;
  // A missing list means all markups in store order; an empty one selects nothing.
  if (!ids) {
    for (const Markup& m : store.markups) selected.push_back(&m);
    return selected;
  }
  for (std::uint32_t id : *ids)
    if (const Markup* m = store.find(id)) selected.push_back(m);
  return selected;
}

std::expected<void, std::string> write_export(const std::vector<ExportRow>& rows, const std::string& dest,
                                              const std::string& document_name, const ExportFiles& files) {
  switch (export_format_for(dest)) {
    case ExportFormat::workbook:
      // The workbook goes to the temporary path handed to the callback, not to dest itself.
      return files.write_by(dest, [&](const std::filesystem::path& temp) {
        return write_markups_workbook(rows, temp, document_name);
      });
    case ExportFormat::report:
      return files.write_bytes(dest, markups_report_pdf(rows, document_name, report_date_today()));
    case ExportFormat::csv:
      break;
  }
  return files.write_bytes(dest, markups_csv(rows));
}

}  // namespace

ExportFormat export_format_for(std::string_view dest) {
  if (ends_with_folded(dest, ".xlsx")) return ExportFormat::workbook;
  if (ends_with_folded(dest, ".pdf")) return ExportFormat::report;
  return ExportFormat::csv;
}

std::expected<std::uint32_t, std::string> export_markups(SessionMap& sessions, Units units,
                                                         const ExportRequest& request, const ExportFiles& files) {
  std::lock_guard guard(sessions.lock);
  const DocSession* session = find_session(sessions, request.doc);
  if (!session) return std::unexpected(std::string(closed_text));
  std::vector<ExportRow> rows;
  for (const Markup* m : selected_markups(session->store, request.ids))
    rows.push_back(export_row(*m, request.sheets, units));
  const std::string document_name = export_document_name(session->path);
  if (auto written = write_export(rows, request.dest, document_name, files); !written)
    return std::unexpected(std::move(written.error()));
  // Can be smaller than the number of ids asked for, since unknown ones gave no row.
  return static_cast<std::uint32_t>(rows.size());
}

}  // namespace velmo::markup
