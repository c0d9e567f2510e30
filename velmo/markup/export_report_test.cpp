/*
 * Checks the summary report from two sides: exact drawing operations searched for in the file's
 * bytes, and what pdftotext, pdfinfo and qpdf make of the same file. The byte searches rely on the
 * page content being stored uncompressed. row and write_report supply fixed data and a fixed date,
 * so positions and texts can be worked out by hand from the page geometry.
 */
#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>

#include "velmo/markup/export_report.h"
#include "velmo/markup/export_test_support.h"
#include "velmo/markup/report_pdf_file.h"

namespace velmo::markup {
namespace {

using namespace testing;

// Assignee, unit, measurement and value stay empty unless a test fills them in.
ExportRow row(std::uint32_t no, std::string subject = "Cloud", std::string comment = "") {
  ExportRow r;
  r.no = no;
  r.sheet = "A-101";
  r.page = 1;
  r.type = "Cloud";
  r.subject = std::move(subject);
  r.comment = std::move(comment);
  r.status = "Open";
  r.author = "Ann";
  r.date = "2026-03-05";
  r.colour = "#E5322D";
  return r;
}

fs::path write_report(const std::string& name, const std::vector<ExportRow>& rows,
                      std::string_view document = "A-101 Floor plan.pdf") {
  const fs::path path = export_dir() / name;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before an outside tool opens it.
  std::ofstream(path, std::ios::binary) << markups_report_pdf(rows, document, "5 Mar 2026");
  return path;
}

std::string page_text(const fs::path& pdf, int page) {
  const std::string p = std::to_string(page);
  // First and last page are the same, which limits the text to one page; the final dash sends it
  // to standard output.
  return run_tool({"pdftotext", "-f", p, "-l", p, "-layout", pdf.string(), "-"});
}

// Right end of the last word of the footer "Page i of n" on a page, by poppler.
double footer_right(const fs::path& pdf, int page) {
  const std::string p = std::to_string(page);
  const std::string html = run_tool({"pdftotext", "-f", p, "-l", p, "-bbox", pdf.string(), "-"});
  // The second group is the word's right end and the third the word itself; those two are kept.
  const std::regex word(R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
  std::vector<std::pair<double, std::string>> words;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    words.emplace_back(std::stod((*it)[2]), (*it)[3]);
  // Takes the word after the first "of" on the page, so no cell text or title in these tests may
  // contain that word on its own.
  for (std::size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i].second == "of") return words[i + 1].first;
  // Records the failure with the tool's output but does not stop the test; the 0 returned then
  // fails the caller's comparison too.
  ADD_FAILURE() << html;
  return 0;
}

// Without rows there must still be one complete page with title, headings and footer.
TEST(MarkupsReport, EmptyListIsOneValidA4LandscapePage) {
  const fs::path pdf = write_report("empty.pdf", {});
  const std::string bytes = read_file(pdf);
  EXPECT_TRUE(bytes.starts_with("%PDF-1.7\n%\xBB\xAD\xC0\xDE\n1 0 obj\n<< /Type /Pages /Kids [5 0 R] /Count 1 >>"));
  EXPECT_TRUE(bytes.ends_with("%%EOF\n"));
  EXPECT_NE(bytes.find("/Type /XRef"), std::string::npos);
  EXPECT_EQ(bytes.find("\nxref\n"), std::string::npos);  // no classic table
  run_tool({"qpdf", "--check", pdf.string()});

  const std::string info = run_tool({"pdfinfo", pdf.string()});
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       842 x 595 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           A-101 Floor plan.pdf: markups summary\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer:        Velmo\n"), std::string::npos) << info;

  const std::string text = page_text(pdf, 1);
  for (const char* expected : {"A-101 Floor plan.pdf: markups summary", "0 markups, 5 Mar 2026", "No.", "Sheet",
                               "Type", "Subject", "Comment", "Status", "Assignee", "Author", "Date", "Measurement",
                               "Page 1 of 1", "Made with Velmo"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // The colour is a CSV column that the report leaves out.
  EXPECT_EQ(text.find("Colour"), std::string::npos);
  EXPECT_NEAR(footer_right(pdf, 1), 806, 0.01);
  // The heading rule is the only rule.
  EXPECT_NE(bytes.find("0.3 G 0.5 w 36 502.00 m 806.00 502.00 l S\n"), std::string::npos);
  // Row rules are drawn in this lighter grey, so none may appear without rows.
  EXPECT_EQ(bytes.find("0.85 G"), std::string::npos);
}

TEST(MarkupsReport, SubtitleCountsMarkups) {
  EXPECT_NE(page_text(write_report("one.pdf", {row(1)}), 1).find("1 markup, 5 Mar 2026"), std::string::npos);
  EXPECT_NE(page_text(write_report("two.pdf", {row(1), row(2)}), 1).find("2 markups, 5 Mar 2026"),
            std::string::npos);
}

// The first row's top is at 502 and its text sits 10 lower, at 492; headings sit at 515 - 9 = 506.
// Texts start 2 points inside their column, so 36 becomes 38, and the rule under a single-line row
// is at 502 - 15.5 = 486.5.
TEST(MarkupsReport, CellsAtTheirColumns) {
  ExportRow r = row(7, "Door (fire) \\ rated", "Needs a check");
  r.measurement = "3.20 m";
  const std::string bytes = read_file(write_report("cells.pdf", {r}));
  const std::string cells[] = {
      "BT /F1 8 Tf 38.00 492.00 Td (7) Tj ET\n",
      "BT /F1 8 Tf 64.00 492.00 Td (A-101) Tj ET\n",
      "BT /F1 8 Tf 188.00 492.00 Td (Door \\(fire\\) \\\\ rated) Tj ET\n",
      "BT /F1 8 Tf 292.00 492.00 Td (Needs a check) Tj ET\n",
      "BT /F1 8 Tf 722.00 492.00 Td (3.20 m) Tj ET\n",
      "BT /F2 8 Tf 722.00 506.00 Td (Measurement) Tj ET\n",
      "BT /F2 14 Tf 36.00 547.00 Td (A-101 Floor plan.pdf: markups summary) Tj ET\n",
      "BT /F1 9 Tf 36.00 533.00 Td (1 markup, 5 Mar 2026) Tj ET\n",
      "0.85 G 0.5 w 36 486.50 m 806.00 486.50 l S\n",
      "0.42 0.45 0.52 rg\n",
      "BT /F1 8 Tf 36.00 22.00 Td (Made with Velmo) Tj ET\n",
  };
  for (const std::string& cell : cells) EXPECT_NE(bytes.find(cell), std::string::npos) << cell;
  // The text colour has to be set before the first text is drawn.
  EXPECT_TRUE(bytes.find("0.094 0.114 0.157 rg\n") < bytes.find("BT "));
}

TEST(MarkupsReport, LongCellsStopAtFortyLines) {
  std::string comment;
  // The numbers are padded to three digits so that a search for one line cannot match another.
  for (int i = 1; i <= 100; ++i) comment += fmt::format("{}L{:03}", i > 1 ? "\n" : "", i);
  const fs::path pdf = write_report("long.pdf", {row(1, "Cloud", comment), row(2, "Cloud", "a\nb\nc")});
  const std::string bytes = read_file(pdf);
  // 40 lines: 425 points high, drawn from the row's top like its other cells.
  EXPECT_NE(bytes.find("BT /F1 8 Tf 292.00 492.00 Td (L001) Tj ET"), std::string::npos);
  EXPECT_NE(bytes.find(fmt::format("BT /F1 8 Tf 292.00 {:.2f} Td (L040) Tj ET", 492 - 10.5 * 39)), std::string::npos);
  EXPECT_EQ(bytes.find("L041"), std::string::npos);
  EXPECT_NE(bytes.find("BT /F1 8 Tf 188.00 492.00 Td (Cloud) Tj ET"), std::string::npos);
  // The row's lower edge is 502 - 425 = 77. The next row has three lines, 3 * 10.5 + 5 = 36.5, and
  // would end at 40.5, below the limit.
  EXPECT_NE(bytes.find("0.85 G 0.5 w 36 77.00 m 806.00 77.00 l S\n"), std::string::npos);
  // The second row, 36.5 high, does not fit above y = 50 and starts the next page at 546.
  EXPECT_NE(bytes.find("BT /F1 8 Tf 38.00 536.00 Td (2) Tj ET"), std::string::npos);
  EXPECT_NE(run_tool({"pdfinfo", pdf.string()}).find("Pages:           2\n"), std::string::npos);
}

TEST(MarkupsReport, RowsFlowOntoFurtherPages) {
  // Single-line rows are 15.5 high: 29 fit on the first page, 32 on the others.
  std::vector<ExportRow> rows;
  // The first page has 502 - 50 = 452 points for rows, enough for 29. Later pages have 546 - 50 =
  // 496, which is exactly 32 rows, so the last one ends right on the limit. Seventy rows therefore
  // split into 29, 32 and 9.
  for (std::uint32_t i = 1; i <= 70; ++i) rows.push_back(row(i, fmt::format("Item {}", i)));
  const fs::path pdf = write_report("three.pdf", rows);
  run_tool({"qpdf", "--check", pdf.string()});
  EXPECT_NE(run_tool({"pdfinfo", pdf.string()}).find("Pages:           3\n"), std::string::npos);
  const std::string first = page_text(pdf, 1), second = page_text(pdf, 2), third = page_text(pdf, 3);
  EXPECT_NE(first.find("Item 29"), std::string::npos);
  EXPECT_EQ(first.find("Item 30"), std::string::npos);
  EXPECT_NE(second.find("Item 30"), std::string::npos);
  EXPECT_NE(second.find("Item 61"), std::string::npos);
  EXPECT_NE(third.find("Item 62"), std::string::npos);
  // Title and count belong to the first page only, while the column headings are repeated.
  EXPECT_EQ(second.find("markups summary"), std::string::npos);
  EXPECT_EQ(second.find("70 markups"), std::string::npos);
  EXPECT_NE(second.find("Measurement"), std::string::npos);
  for (int page = 1; page <= 3; ++page) {
    const std::string text = page_text(pdf, page);
    EXPECT_NE(text.find(fmt::format("Page {} of 3", page)), std::string::npos) << text;
    EXPECT_NE(text.find("Made with Velmo"), std::string::npos);
    EXPECT_NEAR(footer_right(pdf, page), 806, 0.01);
  }
}

// The three Cyrillic letters have no code in the single-byte encoding and are drawn as question
// marks; the euro sign has one, 80. The title in the document information is not bound to that
// encoding and keeps the Cyrillic name as UTF-16 in hexadecimal.
TEST(MarkupsReport, TextsOutsideWinAnsi) {
  const fs::path pdf = write_report("cyrillic.pdf", {row(1, "\xD0\xA9\xD0\xB8\xD1\x82 \xE2\x82\xAC" "5")},
                                    "\xD0\x9F\xD0\xBB\xD0\xB0\xD0\xBD.pdf");
  const std::string bytes = read_file(pdf);
  EXPECT_NE(bytes.find("Td (??? \x80" "5) Tj ET"), std::string::npos);
  EXPECT_NE(bytes.find("Td (????.pdf: markups summary) Tj ET"), std::string::npos);
  EXPECT_NE(bytes.find("/Title <FEFF041F043B0430043D002E007000640066003A0020006D00610072006B"), std::string::npos);
  const std::string info = run_tool({"pdfinfo", pdf.string()});
  EXPECT_NE(info.find("Title:           \xD0\x9F\xD0\xBB\xD0\xB0\xD0\xBD.pdf: markups summary\n"), std::string::npos)
      << info;
  EXPECT_NE(page_text(pdf, 1).find("??? \xE2\x82\xAC" "5"), std::string::npos);
}

// An empty name leaves the title starting with its colon; nothing is put in its place.
TEST(MarkupsReport, EmptyDocumentName) {
  const fs::path pdf = write_report("unnamed.pdf", {}, "");
  EXPECT_NE(read_file(pdf).find("/Title (: markups summary)"), std::string::npos);
  EXPECT_NE(page_text(pdf, 1).find(": markups summary"), std::string::npos);
}

// ASCII text becomes a literal string with escapes, the tab as octal 011. Other text becomes
// hexadecimal UTF-16 after the mark FEFF, where the emoji beyond the 16-bit range takes the two
// units D83D and DE00.
TEST(MarkupsReport, TextStringsOfTheInformation) {
  EXPECT_EQ(report_text_string("a(b)\\c"), "(a\\(b\\)\\\\c)");
  EXPECT_EQ(report_text_string("tab\t"), "(tab\\011)");
  EXPECT_EQ(report_text_string("\xC3\xA9\xF0\x9F\x98\x80"), "<FEFF00E9D83DDE00>");
}

// The date comes from the real clock, so only its form can be checked; the match must cover the
// whole string, which rules out a leading zero.
TEST(MarkupsReport, DateHasNoLeadingZeroAndAnEnglishMonth) {
  const std::regex form(R"([1-9][0-9]? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4})");
  EXPECT_TRUE(std::regex_match(report_date_today(), form)) << report_date_today();
}

}  // namespace
}  // namespace velmo::markup
