/*
 * Checks the workbook export by writing real files and reading them back with a Python script,
 * independently of the library that wrote them. write_book saves rows in the test directory and
 * returns the path, dump turns that file into text, and the tests compare the text with expected
 * lines. The failure test calls the writer directly because write_book expects success. python3
 * must be on the path and the XLSX library must load.
 */
#include <gtest/gtest.h>

#include <regex>

#include "velmo/markup/export_workbook.h"
#include "velmo/markup/export_test_support.h"

namespace velmo::markup {
namespace {

using namespace testing;

// Reads a workbook back with Python's zip and XML readers: per sheet its name,
// then one line per cell "A1 s|n value [bold] [format]", then the frozen
// pane, the filter range and the column widths.
constexpr const char* kDumpWorkbook = R"py(
import sys, zipfile, xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main',
      'r': 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'}
z = zipfile.ZipFile(sys.argv[1])
shared = [''.join(t.text or '' for t in si.iter('{%s}t' % ns['m']))
          for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns)] \
    if 'xl/sharedStrings.xml' in z.namelist() else []
styles = ET.fromstring(z.read('xl/styles.xml'))
codes = {f.get('numFmtId'): f.get('formatCode') for f in styles.iter('{%s}numFmt' % ns['m'])}
fonts = styles.find('m:fonts', ns).findall('m:font', ns)
xfs = styles.find('m:cellXfs', ns).findall('m:xf', ns)
rels = {r.get('Id'): r.get('Target') for r in ET.fromstring(z.read('xl/_rels/workbook.xml.rels'))}
for sheet in ET.fromstring(z.read('xl/workbook.xml')).find('m:sheets', ns):
    print('sheet', sheet.get('name'))
    x = ET.fromstring(z.read('xl/' + rels[sheet.get('{%s}id' % ns['r'])]))
    for c in x.iter('{%s}c' % ns['m']):
        v = c.find('m:v', ns)
        kind = 's' if c.get('t') == 's' else 'n'
        value = shared[int(v.text)] if kind == 's' else (v.text if v is not None else '')
        xf = xfs[int(c.get('s', '0'))]
        extra = ''
        if fonts[int(xf.get('fontId'))].find('m:b', ns) is not None: extra += ' bold'
        if xf.get('numFmtId') in codes: extra += ' ' + codes[xf.get('numFmtId')]
        print(c.get('r'), kind, repr(value) + extra)
    pane = x.find('.//m:pane', ns)
    if pane is not None: print('pane', pane.get('ySplit'), pane.get('state'))
    f = x.find('m:autoFilter', ns)
    print('filter', f.get('ref') if f is not None else None)
    print('widths', ' '.join('%s:%d' % (c.get('min'), int(float(c.get('width')))) for c in x.iter('{%s}col' % ns['m'])))
)py";

// The script is passed with -c, so the workbook's path reaches it as sys.argv[1].
std::string dump(const fs::path& xlsx) { return run_tool({"python3", "-c", kDumpWorkbook, xlsx.string()}); }

// Each test needs its own file name, since the directory is shared by the whole process.
fs::path write_book(const std::string& name, const std::vector<ExportRow>& rows, std::string_view doc = "A-101.pdf") {
  const fs::path path = export_dir() / name;
  auto written = write_markups_workbook(rows, path, doc);
  EXPECT_TRUE(written) << written.error();
  return path;
}

// Sheet and page follow from no: 3 gives "S3" and page 3. Text fields not set here stay empty.
ExportRow measured(std::uint32_t no, std::string subject, std::optional<double> value, std::string unit) {
  ExportRow r;
  r.no = no;
  r.sheet = "S" + std::to_string(no);
  r.page = no;
  r.type = "Length";
  r.subject = std::move(subject);
  r.value = value;
  r.unit = std::move(unit);
  r.colour = "#00FF00";
  return r;
}

constexpr const char* kMarkupHeadings =
    "sheet Markups\n"
    "A1 s 'No.' bold\nB1 s 'Sheet' bold\nC1 s 'Page' bold\nD1 s 'Type' bold\nE1 s 'Subject' bold\n"
    "F1 s 'Comment' bold\nG1 s 'Status' bold\nH1 s 'Assignee' bold\nI1 s 'Author' bold\nJ1 s 'Date' bold\n"
    "K1 s 'Value' bold\nL1 s 'Unit' bold\nM1 s 'Measurement' bold\nN1 s 'Colour' bold\n";
// The script numbers columns from 1 and cuts widths to whole numbers, so a fraction in the stored
// width does not matter.
constexpr const char* kMarkupWidths = "widths 1:7 2:12 3:7 4:14 5:26 6:40 7:11 8:16 9:16 10:12 11:12 12:8 13:16 14:10\n";
// The document name is in A1 and row 2 stays blank, so these headings sit in row 3.
constexpr const char* kTotalHeadings =
    "A3 s 'Subject' bold\nB3 s 'Markups' bold\nC3 s 'Total' bold\nD3 s 'Unit' bold\n";

// With no rows the writer sets no filter but still freezes the heading row, and Totals keeps its
// title and headings.
TEST(MarkupsWorkbook, EmptyListHasTheHeadingsOnly) {
  EXPECT_EQ(dump(write_book("empty.xlsx", {})),
            std::string(kMarkupHeadings) + "pane 1 frozen\nfilter None\n" + kMarkupWidths +
                "sheet Totals\nA1 s 'A-101.pdf' bold\n" + kTotalHeadings + "filter None\nwidths 1:32 2:10 3:14 4:8\n");
}

TEST(MarkupsWorkbook, RowsAndTotals) {
  ExportRow first = measured(1, "Length Measurement", 1.5, "m");
  // Quotes, an ampersand and angle brackets must come back unchanged after their trip through the
  // workbook's XML.
  first.comment = "see \"note\" & <detail>";
  first.status = "Open";
  first.assignee = "Bo";
  first.author = "Ann";
  first.date = "2026-03-05";
  first.measurement = "1.50 m";
  // The metre lengths add up to 1.5 + 2.25 + 3 = 6.75 and the counts to 4 + 2 = 6. The foot length
  // has a total of its own, while the angle and the cloud without a value must not appear in
  // Totals.
  const std::vector<ExportRow> rows{
      first,
      measured(2, "Length Measurement", 2.25, "m"),
      measured(3, "Length Measurement", 3, "m"),
      measured(4, "Length Measurement", 2.00004, "ft"),
      measured(5, "Count Measurement", 4, "ea"),
      measured(6, "Count Measurement", 2, "ea"),
      measured(7, "Angle Measurement", 90, "\xC2\xB0"),
      measured(8, "cloud", std::nullopt, ""),
      measured(9, "area", 7, "m\xC2\xB2"),
  };
  const std::string text = dump(write_book("rows.xlsx", rows));
  const std::string expected_first =
      "A2 n '1'\nB2 s 'S1'\nC2 n '1'\nD2 s 'Length'\nE2 s 'Length Measurement'\n"
      "F2 s 'see \"note\" & <detail>'\nG2 s 'Open'\nH2 s 'Bo'\nI2 s 'Ann'\nJ2 s '2026-03-05'\n"
      "K2 n '1.5' #,##0.00\nL2 s 'm'\nM2 s '1.50 m'\nN2 s '#00FF00'\n";
  EXPECT_NE(text.find(std::string(kMarkupHeadings) + expected_first), std::string::npos) << text;
  // Markup 4 is in sheet row 5, below the headings. The number format shows two decimals, but the
  // stored value must keep them all.
  EXPECT_NE(text.find("K5 n '2.00004' #,##0.00\n"), std::string::npos) << text;  // unrounded
  EXPECT_EQ(text.find("K9 "), std::string::npos);  // no value, no cell
  EXPECT_NE(text.find("pane 1 frozen\nfilter A1:N10\n" + std::string(kMarkupWidths)), std::string::npos) << text;
  // Byte order: upper-case subjects first, then the units of one subject in order.
  const std::string totals = "sheet Totals\nA1 s 'A-101.pdf' bold\n" + std::string(kTotalHeadings) +
                             "A4 s 'Count Measurement'\nB4 n '2'\nC4 n '6' #,##0.00\nD4 s 'ea'\n"
                             "A5 s 'Length Measurement'\nB5 n '1'\nC5 n '2.00004' #,##0.00\nD5 s 'ft'\n"
                             "A6 s 'Length Measurement'\nB6 n '3'\nC6 n '6.75' #,##0.00\nD6 s 'm'\n"
                             "A7 s 'area'\nB7 n '1'\nC7 n '7' #,##0.00\nD7 s 'm\xC2\xB2'\n"
                             "filter None\nwidths 1:32 2:10 3:14 4:8\n";
  // Matching up to the end of the dump also proves that no further total row follows.
  EXPECT_TRUE(text.ends_with(totals)) << text;
}

TEST(MarkupsWorkbook, WriterFailuresAreItsText) {
  // 40,000 characters pass the limit of 32,767 for one cell, so writing the Subject on the first
  // sheet fails before any save.
  ExportRow huge = measured(1, std::string(40000, 'x'), std::nullopt, "");
  const fs::path path = export_dir() / "huge.xlsx";
  auto failed = write_markups_workbook(std::vector<ExportRow>{huge}, path, "A.pdf");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "String exceeds Excel's limit of 32,767 characters.");
  EXPECT_FALSE(fs::exists(path));  // nothing saved

  // The folder "missing" is not created, so the sheets are built and the closing save fails. The
  // exact text is left open; it just must not be empty.
  auto unwritable = write_markups_workbook({}, export_dir() / "missing" / "m.xlsx", "A.pdf");
  ASSERT_FALSE(unwritable);
  EXPECT_FALSE(unwritable.error().empty());
}

}  // namespace
}  // namespace velmo::markup
