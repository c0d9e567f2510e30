/*
 * Writes the exported rows to an XLSX file through a table of library functions that is loaded on
 * demand. write_markups_workbook creates the workbook, the shared formats and both sheets, and
 * hands each sheet to its own function, which sends the cells through a SheetWriter. Library error
 * codes become text in check, and a sheet that reports a failure ends the export. The file is
 * saved by the final close, so an earlier return just frees the workbook.
 */
#include "velmo/markup/export_workbook.h"

#include <array>
#include <map>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "velmo/base/runtime_library.h"
#include "velmo/markup/xlsxwriter_library.h"

namespace velmo::markup {
namespace {

// A workbook that is discarded unless it is saved.
using WorkbookFree = base::FreeThrough<&XlsxApi::workbook_free>;
using Workbook = std::unique_ptr<lxw_workbook, WorkbookFree>;

using Result = std::expected<void, std::string>;

Result check(const XlsxApi& api, lxw_error error) {
  if (error == LXW_NO_ERROR) return {};
  return std::unexpected(std::string(api.strerror(error)));
}

// The creating calls report failure only as a null pointer, so null is given the library's own
// out-of-memory text.
Result out_of_memory(const XlsxApi& api) { return check(api, LXW_ERROR_MEMORY_MALLOC_FAILED); }

// Writes one sheet's cells; the first failure is kept and later calls do nothing.
class SheetWriter {
 public:
  SheetWriter(const XlsxApi& api, lxw_worksheet* sheet) : api_(api), sheet_(sheet) {}

  void text(lxw_row_t row, lxw_col_t col, const std::string& value, lxw_format* format = nullptr) {
    keep(api_.write_string(sheet_, row, col, value.c_str(), format));
  }
  void number(lxw_row_t row, lxw_col_t col, double value, lxw_format* format = nullptr) {
    keep(api_.write_number(sheet_, row, col, value, format));
  }
  void widths(std::span<const double> widths) {
    for (std::size_t col = 0; col < widths.size(); ++col)
      keep(api_.set_column(sheet_, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col), widths[col], nullptr));
  }
  void filter(lxw_row_t last_row, lxw_col_t last_col) { keep(api_.autofilter(sheet_, 0, 0, last_row, last_col)); }
  // Row 1 is the first row that scrolls, which keeps row 0 in view. This call adds nothing to
  // result_.
  void freeze_top_row() { api_.freeze_panes(sheet_, 1, 0); }

  Result result() const { return result_; }

 private:
  // The library call has already run when its code arrives here; once an error is held, later
  // codes are dropped, so result() tells the first cause.
  void keep(lxw_error error) {
    if (result_) result_ = check(api_, error);
  }
  const XlsxApi& api_;
  lxw_worksheet* sheet_;
  Result result_;
};

// Both belong to the workbook and must not be used after it is closed or freed.
struct Formats {
  lxw_format* heading;
  lxw_format* number;
};

// In characters, one per column in the order of export_headings; a new column needs a width here
// too.
constexpr std::array<double, 14> kMarkupWidths{7, 12, 7, 14, 26, 40, 11, 16, 16, 12, 12, 8, 16, 10};
constexpr std::array<double, 4> kTotalWidths{32, 10, 14, 8};

Result write_markups_sheet(const XlsxApi& api, lxw_worksheet* sheet, std::span<const ExportRow> rows,
                          const Formats& formats) {
  SheetWriter out(api, sheet);
  for (std::size_t col = 0; col < std::size(export_headings); ++col)
    out.text(0, static_cast<lxw_col_t>(col), std::string(export_headings[col]), formats.heading);
  lxw_row_t r = 0;
  for (const ExportRow& row : rows) {
    ++r;
    out.number(r, 0, row.no);
    out.text(r, 1, row.sheet);
    out.number(r, 2, static_cast<double>(row.page));
    // Pointers spare copying seven strings per row; they land in columns 3 to 9, Type to Date.
    const std::array texts{&row.type, &row.subject, &row.comment, &row.status, &row.assignee, &row.author, &row.date};
    for (std::size_t i = 0; i < texts.size(); ++i) out.text(r, static_cast<lxw_col_t>(3 + i), *texts[i]);
    // A markup without a measured value gets no cell here, rather than a zero that would look
    // measured.
    if (row.value) out.number(r, 10, *row.value, formats.number);
    out.text(r, 11, row.unit);
    out.text(r, 12, row.measurement);
    out.text(r, 13, row.colour);
  }
  out.widths(kMarkupWidths);
  out.freeze_top_row();
  // Headings are row 0, so the last data row equals the count: nine rows filter A1:N10.
  if (!rows.empty()) out.filter(static_cast<lxw_row_t>(rows.size()), 13);
  return out.result();
}

struct Total {
  std::uint32_t count = 0;
  double sum = 0;
};

// Keyed by (subject, unit); std::string orders byte by byte, so upper-case
// subjects come first. Angles are not summed.
std::map<std::pair<std::string, std::string>, Total> totals_of(std::span<const ExportRow> rows) {
  std::map<std::pair<std::string, std::string>, Total> totals;
  for (const ExportRow& row : rows) {
    // The two bytes are the degree sign in UTF-8, matched exactly against the unit.
    if (!row.value || row.unit == "\xC2\xB0") continue;
    Total& total = totals[{row.subject, row.unit}];
    total.count += 1;
    total.sum += *row.value;
  }
  return totals;
}

Result write_totals_sheet(const XlsxApi& api, lxw_worksheet* sheet, std::span<const ExportRow> rows,
                          std::string_view document_name, const Formats& formats) {
  SheetWriter out(api, sheet);
  out.text(0, 0, std::string(document_name), formats.heading);
  const std::array<std::string, 4> headings{"Subject", "Markups", "Total", "Unit"};
  for (std::size_t col = 0; col < headings.size(); ++col)
    out.text(2, static_cast<lxw_col_t>(col), headings[col], formats.heading);
  // Starts on the heading row; the first total goes to row 3, which a spreadsheet shows as 4.
  lxw_row_t r = 2;
  for (const auto& [key, total] : totals_of(rows)) {
    ++r;
    out.text(r, 0, key.first);
    out.number(r, 1, total.count);
    out.number(r, 2, total.sum, formats.number);
    out.text(r, 3, key.second);
  }
  out.widths(kTotalWidths);
  return out.result();
}

}  // namespace

Result write_markups_workbook(std::span<const ExportRow> rows, const std::filesystem::path& path,
                              std::string_view document_name) {
  const auto& loaded = xlsx_api();
  if (!loaded) return std::unexpected(fmt::format("The workbook library could not be loaded: {}", loaded.error()));
  const XlsxApi& api = *loaded;
  // Owns the workbook until release() below, so each early return frees it without saving.
  Workbook workbook(api.workbook_new(path.c_str()), WorkbookFree{&api});
  if (!workbook) return out_of_memory(api);
  Formats formats{api.add_format(workbook.get()), api.add_format(workbook.get())};
  lxw_worksheet* markups = api.add_worksheet(workbook.get(), "Markups");
  if (!formats.heading || !formats.number || !markups) return out_of_memory(api);
  api.set_bold(formats.heading);
  api.set_num_format(formats.number, "#,##0.00");

  if (auto written = write_markups_sheet(api, markups, rows, formats); !written) return written;
  lxw_worksheet* totals = api.add_worksheet(workbook.get(), "Totals");
  if (!totals) return out_of_memory(api);
  if (auto written = write_totals_sheet(api, totals, rows, document_name, formats); !written) return written;
  // Closing saves the file and frees the workbook, whether or not the save worked.
  return check(api, api.workbook_close(workbook.release()));
}

}  // namespace velmo::markup
