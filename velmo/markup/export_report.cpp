/*
 * Draws the export rows as a table in PDF content streams, one string per page, and leaves the
 * file structure around them to report_pdf_file. ReportPages opens the first page when
 * constructed, add_row then works downwards from y_, the top of the next row, and opens another
 * page when a row does not fit. finish comes last, because the footers need the page total and it
 * moves the pages out.
 */
#include "velmo/markup/export_report.h"

#include <array>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "velmo/markup/report_pdf_file.h"
#include "velmo/markup/text_metrics.h"

namespace velmo::markup {
namespace {

// Page geometry in points, origin bottom left.
constexpr double kTableLeft = 36;
constexpr double kTableRight = 806;
// No row may reach below this height, which keeps the table clear of the footer.
constexpr double kBottomLimit = 50;
constexpr double kFooterY = 22;
constexpr double kCellSize = 8;
constexpr double kLineStep = 10.5;
// A row of 40 lines is 40 * 10.5 + 5 = 425 points high and fits the 452 points below the first
// page's headings, so a fresh page has room for any row. From 43 lines on that would no longer
// hold.
constexpr std::size_t kMaxCellLines = 40;

struct Column {
  std::string_view heading;
  double left;
  double width;
};
// Each column starts where the one before ends, and the last ends at 720 + 86 = 806, the right
// edge. The order must match cell_texts, which is paired with it by index.
constexpr std::array<Column, 10> kColumns{{
    {"No.", 36, 26},       {"Sheet", 62, 58},  {"Type", 120, 66},   {"Subject", 186, 104},
    {"Comment", 290, 196}, {"Status", 486, 50}, {"Assignee", 536, 66}, {"Author", 602, 66},
    {"Date", 668, 52},     {"Measurement", 720, 86},
}};

double text_x(const Column& column) { return column.left + 2; }

std::array<std::string, 10> cell_texts(const ExportRow& row) {
  return {std::to_string(row.no), row.sheet,  row.type,   row.subject, row.comment,
          row.status,             row.assignee, row.author, row.date,    row.measurement};
}

void pdf_rule(std::string& content, double gray, double y) {
  content += fmt::format("{} G 0.5 w {} {:.2f} m {:.2f} {:.2f} l S\n", gray, kTableLeft, y, kTableRight, y);
}

// The pages' content streams, built row by row.
class ReportPages {
 public:
  ReportPages(std::string_view document_name, std::size_t row_count, std::string_view date)
      : title_(fmt::format("{}: markups summary", document_name)),
        subtitle_(fmt::format("{} markup{}, {}", row_count, row_count == 1 ? "" : "s", date)) {
    begin_page(true);
  }

  void add_row(const ExportRow& row) {
    const std::array<std::string, 10> texts = cell_texts(row);
    std::array<std::vector<std::string>, 10> cells;
    // Starting at one gives a row its height even if no cell has text.
    std::size_t lines = 1;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
      // The 5 points taken off are the 2 of inset on the left and 3 of gap before the next column.
      cells[i] = layout_text(texts[i], kCellSize, kColumns[i].width - 5, FontFamily::helvetica, false);
      lines = std::max(lines, cells[i].size());
    }
    lines = std::min(lines, kMaxCellLines);
    const double height = static_cast<double>(lines) * kLineStep + 5;
    // Decided before anything is drawn, so a row is never split between pages. A row ending
    // exactly on the limit still fits.
    if (y_ - height < kBottomLimit) begin_page(false);
    for (std::size_t i = 0; i < kColumns.size(); ++i)
      for (std::size_t k = 0; k < std::min(cells[i].size(), kMaxCellLines); ++k)
        pdf_show_text(content(), "F1", kCellSize, text_x(kColumns[i]), y_ - 10 - kLineStep * static_cast<double>(k),
                      cells[i][k]);
    y_ -= height;
    pdf_rule(content(), 0.85, y_);
  }

  // Adds "Page i of N" and the maker's line to every page.
  std::vector<std::string> finish() {
    // Known only after the last row, which is why the footers are appended afterwards.
    const std::size_t count = pages_.size();
    for (std::size_t i = 0; i < count; ++i) {
      std::string& page = pages_[i];
      page += "0.42 0.45 0.52 rg\n";
      const std::string number = fmt::format("Page {} of {}", i + 1, count);
      // Text is placed by its left end, so the measured width is subtracted to make the number end
      // at the table's right edge.
      pdf_show_text(page, "F1", 8, kTableRight - text_width(number, 8, FontFamily::helvetica, false), kFooterY,
                    number);
      pdf_show_text(page, "F1", 8, kTableLeft, kFooterY, "Made with Velmo");
    }
    return std::move(pages_);
  }

 private:
  std::string& content() { return pages_.back(); }

  // The title and subtitle go on the first page only; every page repeats the headings.
  void begin_page(bool first) {
    std::string& page = pages_.emplace_back();
    page += "0.094 0.114 0.157 rg\n";
    y_ = 559;
    if (first) {
      pdf_show_text(page, "F2", 14, kTableLeft, 547, title_);
      pdf_show_text(page, "F1", 9, kTableLeft, 533, subtitle_);
      y_ = 515;
    }
    for (const Column& column : kColumns) pdf_show_text(page, "F2", 8, text_x(column), y_ - 9, column.heading);
    // Leaves y_ on the heading rule, where the first row begins: 515 - 13 = 502 on the first page
    // and 559 - 13 = 546 on the others.
    y_ -= 13;
    pdf_rule(page, 0.3, y_);
  }

  std::string title_;
  std::string subtitle_;
  std::vector<std::string> pages_;
  double y_ = 0;
};

}  // namespace

void pdf_show_text(std::string& content, std::string_view font, double size, double x, double y,
                   std::string_view text) {
  content += fmt::format("BT /{} {} Tf {:.2f} {:.2f} Td (", font, size, x, y);
  for (char byte : pdf_single_byte_text(text)) {
    // Parentheses delimit a PDF string and the backslash escapes, so each of them needs a
    // backslash in front.
    if (byte == '(' || byte == ')' || byte == '\\') content += '\\';
    content += byte;
  }
  content += ") Tj ET\n";
}

std::string report_date_today() {
  static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_mon counts from 0, which suits the array index, and tm_year counts from 1900.
  return fmt::format("{} {} {}", local.tm_mday, months[static_cast<std::size_t>(local.tm_mon)],
                     local.tm_year + 1900);
}

std::string markups_report_pdf(std::span<const ExportRow> rows, std::string_view document_name,
                               std::string_view report_date) {
  ReportPages pages(document_name, rows.size(), report_date);
  for (const ExportRow& row : rows) pages.add_row(row);
  return report_pdf_file(pages.finish(), fmt::format("{}: markups summary", document_name));
}

}  // namespace velmo::markup
