/*
 * Checks the way from a markup to an exported file in stages: the row that export_row builds, the
 * CSV text made from fields, numbers and whole rows, the format picked from a destination name,
 * and last the complete export_markups command. Expected texts are mostly written out in full, so
 * a changed heading, fallback or helper default shows up here. The command tests open markups in a
 * SessionMap, address them as document 1, and look at real files in export_dir() afterwards.
 */
#include <gtest/gtest.h>

#include "velmo/markup/export_csv.h"
#include "velmo/markup/export_markups.h"
#include "velmo/markup/export_rows.h"
#include "velmo/markup/export_test_support.h"

namespace velmo::markup {
namespace {

using namespace testing;
// Sheet names by page index: index 1 is A-102, and index 4 or more has no name.
const std::vector<std::string> four_sheets{"A-101", "A-102", "A-103", "A-104"};
constexpr Units metres{LengthUnit::m, AreaUnit::m2};

TEST(ExportRow, ColumnsFromTheMarkup) {
  Markup m = plain_markup(4, MarkupKind::cloud, 1);
  // Differs from the 4 passed to plain_markup, so the test can tell which of the two numbers
  // reaches the column.
  m.no = 12;
  m.comment = "Check";
  // A filled comment wins over the text; the next test sets only the text and finds it in the
  // comment column.
  m.text = "ignored";
  m.status = "Closed";
  m.assignee = "Bo";
  m.style.color = Rgb{255, 0, 128};
  const ExportRow row = export_row(m, four_sheets, metres);
  EXPECT_EQ(row.no, 12u);
  EXPECT_EQ(row.sheet, "A-102");
  EXPECT_EQ(row.page, 2u);
  EXPECT_EQ(row.type, "Cloud");
  EXPECT_EQ(row.subject, "Cloud");
  EXPECT_EQ(row.comment, "Check");
  EXPECT_EQ(row.status, "Closed");
  EXPECT_EQ(row.assignee, "Bo");
  EXPECT_EQ(row.author, "Ann");
  EXPECT_EQ(row.date, "2026-03-05");
  // A cloud is not measured, so value, unit and measurement all stay empty.
  EXPECT_FALSE(row.value);
  EXPECT_EQ(row.unit, "");
  EXPECT_EQ(row.measurement, "");
  EXPECT_EQ(row.colour, "#FF0080");
}

TEST(ExportRow, FallbacksAndShortNames) {
  // Page index 5 lies past the four sheet names, so the sheet column falls back to the page number
  // counted from one, 6.
  Markup beyond = plain_markup(1, MarkupKind::length, 5);
  beyond.geom = GeomRect{};  // a length without a point list is not measured
  beyond.text = "typed text";
  const ExportRow row = export_row(beyond, four_sheets, metres);
  EXPECT_EQ(row.sheet, "6");
  EXPECT_EQ(row.page, 6u);
  EXPECT_EQ(row.type, "Length");
  EXPECT_EQ(row.comment, "typed text");

  // A markup of kind other shows its subtype as the type, and the general word "Markup" when it
  // has none.
  Markup stamp = plain_markup(2, MarkupKind::other);
  stamp.subtype = "FileAttachment";
  EXPECT_EQ(export_row(stamp, four_sheets, metres).type, "FileAttachment");
  EXPECT_EQ(export_row(plain_markup(3, MarkupKind::path), four_sheets, metres).type, "Polylength");
  EXPECT_EQ(export_row(plain_markup(3, MarkupKind::other), four_sheets, metres).type, "Markup");
}

// The date is the first ten bytes, kept only if there are ten and the cut falls between
// characters. In the last case eight bytes and the two of é make exactly ten, so only the x is
// dropped.
TEST(ExportRow, DatePartOfTheTimestamp) {
  EXPECT_EQ(export_date("2026-03-05T14:22:10+01:00"), "2026-03-05");
  EXPECT_EQ(export_date("2026-03-05"), "2026-03-05");
  EXPECT_EQ(export_date("2026-03-0"), "");   // nine bytes
  EXPECT_EQ(export_date(""), "");
  EXPECT_EQ(export_date("2026-03-0\xC3\xA9"), "");  // the tenth byte ends inside é
  EXPECT_EQ(export_date("2026-03-\xC3\xA9x"), "2026-03-\xC3\xA9");
}

TEST(ExportRow, MeasurementsInTheUsersUnits) {
  const ExportRow length = export_row(length_markup(1, 150), four_sheets, metres);
  ASSERT_TRUE(length.value);
  EXPECT_DOUBLE_EQ(*length.value, 1.5);
  EXPECT_EQ(length.unit, "m");
  EXPECT_EQ(length.measurement, "1.50 m");

  Markup area = plain_markup(2, MarkupKind::area);
  // Each side is 100 times the ratio 10, which is 1000 and comes out as one metre, so the area is
  // 1.00 m². The depth of 500 is then half a metre and the volume 0.50 m³.
  area.geom = GeomPoly{{Point{0, 0}, Point{100, 0}, Point{100, 100}, Point{0, 100}}};
  area.scale = Scale{10, "1:10"};
  area.depth = 500;
  const auto info = measure_markup(area, AreaUnit::m2, LengthUnit::m);
  ASSERT_TRUE(info && info->volumeText);
  const ExportRow row = export_row(area, four_sheets, metres);
  // The first check pins how the two texts are joined, the second the literal result, so a change
  // inside measure_markup is noticed too.
  EXPECT_EQ(row.measurement, info->text + ", " + *info->volumeText + " volume");
  EXPECT_EQ(row.measurement, "1.00 m\xC2\xB2, 0.50 m\xC2\xB3 volume");
}

// A trailing slash does not hide the name before it, while a root or ".." gives no name. The byte
// FF is not valid UTF-8 and becomes U+FFFD, three bytes long.
TEST(ExportRow, DocumentNameIsTheLastComponent) {
  EXPECT_EQ(export_document_name("/drawings/A-101 Floor plan.pdf"), "A-101 Floor plan.pdf");
  EXPECT_EQ(export_document_name("plan.pdf"), "plan.pdf");
  EXPECT_EQ(export_document_name("/drawings/set/"), "set");
  EXPECT_EQ(export_document_name("/"), "");
  EXPECT_EQ(export_document_name("/drawings/.."), "");
  // The literals are split because the "a" after the escape would otherwise be read as another
  // hexadecimal digit.
  EXPECT_EQ(export_document_name("/d/pl\xFF" "an.pdf"), "pl\xEF\xBF\xBD" "an.pdf");
}

// Semicolons, tabs and outer spaces pass through without quotes; a lone carriage return is enough
// to need them.
TEST(Csv, FieldsAreQuotedOnlyWhenTheyMustBe) {
  EXPECT_EQ(csv_field("plain"), "plain");
  EXPECT_EQ(csv_field(" a;b\t "), " a;b\t ");
  EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
  EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csv_field("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(csv_field("cr\r"), "\"cr\r\"");
  EXPECT_EQ(csv_field(""), "");
}

// 2.00005 scales to about 20000.5 and rounds to 20001, hence 2.0001, with the negative value
// mirrored; 2.00004 falls back to 2. The 1e20 case would show an exponent if the notation were not
// fixed.
TEST(Csv, ValuesRoundedToFourDecimals) {
  const std::pair<double, const char*> cases[] = {
      {12.5, "12.5"},     {3.0, "3"},          {0.00005, "0.0001"}, {2.00004, "2"},
      {2.00005, "2.0001"}, {-2.00005, "-2.0001"}, {-0.00001, "0"},   {1234567.891234, "1234567.8912"},
      {1e20, "100000000000000000000"}, {0.1, "0.1"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(csv_value(value), text) << value;
}

TEST(Csv, WholeFileBytes) {
  Markup a = plain_markup(1, MarkupKind::text);
  // The double quotes force the quoting here, not the semicolon. In the comment the bare line feed
  // stays as it is inside the quotes, although the lines of the file end in CR LF.
  a.subject = "Say \"when\"; ok";
  a.comment = "first line\nsecond, line";
  // The length comes to 2.000004 m, which four decimals shorten to "2", while the measurement text
  // keeps its own two decimals, "2.00 m".
  Markup b = length_markup(2, 200.0004);
  // Nine bytes are too few for a date, so the second line has an empty date field.
  b.modified = "2026-03-0";
  const std::vector<ExportRow> rows{export_row(a, four_sheets, metres), export_row(b, four_sheets, metres)};
  EXPECT_EQ(markups_csv(rows),
            "\xEF\xBB\xBFNo.,Sheet,Page,Type,Subject,Comment,Status,Assignee,Author,Date,Value,Unit,Measurement,"
            "Colour\r\n"
            "1,A-101,1,Text Box,\"Say \"\"when\"\"; ok\",\"first line\nsecond, line\",Open,,Ann,2026-03-05,,,,#E5322D\r\n"
            "2,A-101,1,Length,Length Measurement,,Open,,Ann,,2,m,2.00 m,#E5322D\r\n");
  EXPECT_EQ(markups_csv({}),
            "\xEF\xBB\xBFNo.,Sheet,Page,Type,Subject,Comment,Status,Assignee,Author,Date,Value,Unit,Measurement,"
            "Colour\r\n");
}

// Only the end of the whole string counts: "xlsx" lacks the dot, "/a.xlsx/list" has the extension
// on a folder, and "list.pdf.csv" ends in the other one.
TEST(ExportFormat, ByTheDestinationsEnd) {
  const std::pair<const char*, ExportFormat> cases[] = {
      {"m.xlsx", ExportFormat::workbook}, {"m.XLSX", ExportFormat::workbook}, {"m.Xlsx", ExportFormat::workbook},
      {"plan.PDF", ExportFormat::report}, {"plan.pdf", ExportFormat::report},  {"list.csv", ExportFormat::csv},
      {"list.txt", ExportFormat::csv},    {"list", ExportFormat::csv},          {"list.pdf.csv", ExportFormat::csv},
      {"xlsx", ExportFormat::csv},        {"/a.xlsx/list", ExportFormat::csv},  {"\xC3\x89.PdF", ExportFormat::report},
  };
  for (const auto& [dest, format] : cases) EXPECT_EQ(export_format_for(dest), format) << dest;
}

// The "No." column of each data line of a CSV file.
std::vector<std::string> numbers_in(const std::string& csv) {
  std::vector<std::string> numbers;
  // Starts after the heading line. Each line must end in CR LF and no field may contain that pair,
  // since the text is cut without regard to quotes; after the last line the position equals the
  // size and the loop ends.
  std::size_t line = csv.find("\r\n") + 2;
  while (line < csv.size()) {
    numbers.push_back(csv.substr(line, csv.find(',', line) - line));
    line = csv.find("\r\n", line) + 2;
  }
  return numbers;
}

TEST(ExportMarkups, SelectsByIdsInTheirOrder) {
  SessionMap map;
  // Opened as 3, 7, 5, yet an export without ids lists 3, 5, 7.
  open_with(map, {plain_markup(3), plain_markup(7), plain_markup(5)});
  const fs::path dest = export_dir() / "list.csv";
  struct Case {
    std::optional<std::vector<std::uint32_t>> ids;
    std::vector<std::string> numbers;
  };
  // A repeated id gives a repeated row, the unknown id 9 is skipped without an error, and an empty
  // list writes headings only, unlike a missing list, which exports everything.
  const Case cases[] = {
      {std::nullopt, {"3", "5", "7"}},
      {std::vector<std::uint32_t>{7, 3}, {"7", "3"}},
      {std::vector<std::uint32_t>{3, 3}, {"3", "3"}},
      {std::vector<std::uint32_t>{9, 5}, {"5"}},
      {std::vector<std::uint32_t>{}, {}},
  };
  for (const Case& c : cases) {
    auto written = export_markups(map, metres, ExportRequest{1, dest.string(), c.ids, four_sheets}, real_files());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, c.numbers.size());
    EXPECT_EQ(numbers_in(read_file(dest)), c.numbers);
  }
}

TEST(ExportMarkups, ClosedDocumentAndMissingFolder) {
  SessionMap map;
  open_with(map, {plain_markup(1)});
  const fs::path dest = export_dir() / "never.csv";
  // Document 2 was not opened, so the command must stop before it creates the destination.
  auto closed = export_markups(map, metres, ExportRequest{2, dest.string(), std::nullopt, {}}, real_files());
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "document is closed");
  EXPECT_FALSE(fs::exists(dest));

  // One name per format, because each builds its content differently; all must report the same
  // system text and leave the missing folder uncreated.
  for (const char* name : {"list.csv", "list.pdf", "list.xlsx"}) {
    const fs::path missing = export_dir() / "no-such-folder" / name;
    auto failed = export_markups(map, metres, ExportRequest{1, missing.string(), std::nullopt, {}}, real_files());
    ASSERT_FALSE(failed) << name;
    EXPECT_EQ(failed.error(), "No such file or directory");
    EXPECT_FALSE(fs::exists(missing.parent_path()));
  }
}

TEST(ExportMarkups, AFailedExportLeavesTheOldFileWhole) {
  // A comment longer than a workbook cell takes makes the workbook fail.
  Markup m = plain_markup(1);
  m.comment = std::string(40000, 'x');
  SessionMap map;
  open_with(map, {m});
  const fs::path dest = export_dir() / "kept.xlsx";
  { std::ofstream(dest, std::ios::binary) << "the old export"; }
  auto failed = export_markups(map, metres, ExportRequest{1, dest.string(), std::nullopt, {}}, real_files());
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
  EXPECT_EQ(read_file(dest), "the old export");
  // The temporary file must be gone as well, not only the old content kept.
  for (const auto& entry : fs::directory_iterator(export_dir()))
    EXPECT_EQ(entry.path().string().find(".velmo-tmp"), std::string::npos) << entry.path();
}

// The old file is much longer than the new one, so a write that did not replace it whole would
// leave stray bytes behind the last line. The mode is set explicitly to be independent of the
// process's umask.
TEST(ExportMarkups, ReplacesAnExistingFileAndKeepsItsMode) {
  SessionMap map;
  open_with(map, {plain_markup(1)});
  const fs::path dest = export_dir() / "shared.csv";
  { std::ofstream(dest, std::ios::binary) << std::string(100000, 'o'); }
  fs::permissions(dest, fs::perms(0644));
  auto written = export_markups(map, metres, ExportRequest{1, dest.string(), std::nullopt, {}}, real_files());
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(read_file(dest).starts_with("\xEF\xBB\xBFNo.,"));
  EXPECT_EQ(numbers_in(read_file(dest)), std::vector<std::string>{"1"});
  EXPECT_EQ(fs::status(dest).permissions() & fs::perms::all, fs::perms(0644));
}

}  // namespace
}  // namespace velmo::markup
