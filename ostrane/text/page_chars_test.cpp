/*
 * Checks the reading of page characters, the word count and the text export on small PDFs built in
 * memory. The character tests compare text and boxes with the positions written into the page
 * content, and feed in generated spaces, empty pages, unknown uids and fonts with their own
 * character map. The export tests read the file back, once after a success and once after a write
 * made to fail by a file size limit.
 */
#include "ostrane/text/page_chars.h"

#include <sys/resource.h>

#include <csignal>

#include <nlohmann/json.hpp>

#include "ostrane/text/reading_test_support.h"
#include "ostrane/text/text_export.h"
#include "ostrane/text/word_count.h"
#include "velmo/base/file_io.h"

namespace ostrane::text {
namespace {
using namespace ostrane::testing;

TEST(PageText, GeneratedSpacesHaveEmptyBoxesAndRealCharactersTheirOwn) {
  // Two words placed apart: PDFium puts a generated space between them.
  const auto doc = load_pdf(pdf_with_pages({{"BT /F1 20 Tf 100 700 Td (ab) Tj 60 0 Td (cd) Tj ET"}}));
  const auto uids = uids_for(1);
  // 101 is the uid of the first page in the list uids_for makes.
  auto text = read_page_text(test_pdfium(), doc.get(), uids, 101);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->chars, U"ab cd");
  ASSERT_EQ(text->boxes.size(), 5u);
  EXPECT_EQ(text->boxes[2], (ViewBox{0, 0, 0, 0}));
  // 'a' starts at x 100; y counts down from the top of the 792-point page.
  EXPECT_NEAR(text->boxes[0][0], 100, 0.5);
  // The sum is the box's lower edge. The baseline lies 792 - 700 = 92 points down, and the
  // accepted 91 to 103 leaves room for the part of the box below it.
  EXPECT_NEAR(text->boxes[0][1] + text->boxes[0][3], 792 - 700 + 5, 6);
  for (const ViewBox& box : text->boxes)
    for (float v : box) EXPECT_FLOAT_EQ(v * 100, std::round(v * 100));
}

TEST(PageText, EmptyPagesUnknownUidsAndTheJson) {
  const auto doc = load_pdf(pdf_with_pages({{""}, {text_lines({"x"})}}));
  const auto uids = uids_for(2);
  // The first page has no text: that is a success with two empty lists, while a uid not in the
  // list is an error.
  auto empty = read_page_text(test_pdfium(), doc.get(), uids, 101);
  ASSERT_TRUE(empty);
  EXPECT_EQ(written(page_chars_json(*empty)), R"({"chars":"","boxes":[]})");
  auto other = read_page_text(test_pdfium(), doc.get(), uids, 7);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "page not found");
  // Characters outside ASCII go out as UTF-8, not as escapes, and whole numbers without a
  // fraction.
  EXPECT_EQ(written(page_chars_json({U"\u00e9\uFFFD", {{10, 0.5f, 0, 0}, {0, 0, 0, 0}}})),
            "{\"chars\":\"\u00e9\uFFFD\",\"boxes\":[[10,0.5,0,0],[0,0,0,0]]}");
}

// The cases fix what parts words: a run of several spaces counts once, no-break and ideographic
// spaces part words too, and a dash or comma standing alone is a word. Bytes that are not UTF-8
// make one run.
TEST(WordCount, WordsAreRunsBetweenWhiteSpace) {
  struct Case {
    std::string text;
    std::uint64_t words;
  } cases[] = {{"a  b\tc", 3}, {"one two\r\nthree", 3}, {"", 0}, {" - , ", 2}, {"x\u00a0y\u3000z", 3},
               {"\xff\xfe", 1}};
  for (const auto& c : cases) EXPECT_EQ(count_white_space_runs(c.text), c.words) << c.text;
}

TEST(WordCount, CountsEveryPageIncludingTextOutsideTheOrigin) {
  const auto doc = load_pdf(pdf_with_pages({
      {text_lines({"one two", "three"})},
      {""},
      // A sheet whose box lies away from the origin still has its words counted.
      {"BT /F1 20 Tf -400 1200 Td (far away words) Tj ET", "/MediaBox [-500 1000 100 1600]"},
  }));
  auto words = count_doc_words(test_pdfium(), doc.get());
  ASSERT_TRUE(words) << words.error();
  // Three words on the first page, none on the second and three on the third.
  EXPECT_EQ(*words, 6u);
}

TEST(WordCount, APageThatCannotLoadIsReported) {
  // The second page's dictionary is not a page at all.
  const std::string bytes = pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
      stream_object("", text_lines({"alpha beta"})),
      "(not a page)",
  });
  auto doc = velmo::pdfium::load_document(test_pdfium(), bytes);
  ASSERT_TRUE(doc);
  // Whether the broken page is counted is up to PDFium; with fewer than two pages there is nothing
  // left to fail.
  if (test_pdfium()->FPDF_GetPageCount(doc->get()) < 2) GTEST_SKIP() << "PDFium drops the broken page itself";
  auto words = count_doc_words(test_pdfium(), doc->get());
  ASSERT_FALSE(words);
  // The message counts pages from 1. Only its beginning is compared, as the reason after it may
  // vary.
  EXPECT_TRUE(words.error().starts_with("page 2 could not be read: ")) << words.error();
}

TEST(TextExport, PagesArePartedByFormFeeds) {
  const auto doc = load_pdf(pdf_with_pages({{text_lines({"A"})}, {""}, {text_lines({"B"})}}));
  const auto dest = scratch_dir() / "export.txt";
  ASSERT_TRUE(export_doc_text(test_pdfium(), doc.get(), dest));
  auto written = velmo::shell::read_whole_file(dest);
  ASSERT_TRUE(written);
  // Each page's text ends with a line break, the empty page's too, and the form feeds stand
  // between pages, with none after the last.
  EXPECT_EQ(*written, "A\n\f\n\fB\n");
  // The export does not make a missing folder; it fails and says why.
  auto refused = export_doc_text(test_pdfium(), doc.get(), scratch_dir() / "no such folder" / "x.txt");
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
}

TEST(TextExport, AWriteThatFailsLeavesTheEarlierExportWhole) {
  const auto doc = load_pdf(pdf_with_pages({{text_lines({"a line long enough to pass the file size limit"})}}));
  const auto dest = scratch_dir() / "kept.txt";
  ASSERT_TRUE(velmo::shell::write_file_atomic(dest, "earlier"));
  // Files may grow to 4 bytes only while exporting: the write fails part way.
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // Going past the limit raises SIGXFSZ, which by default ends the process; ignored, the write
  // returns an error instead.
  const auto old_signal = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = before;
  // Only the soft limit is lowered, so the process may raise it again without special rights.
  tight.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  // The result is checked only once limit and signal are restored, so a failed check cannot leave
  // later tests under the limit.
  auto failed = export_doc_text(test_pdfium(), doc.get(), dest);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_signal);
  ASSERT_FALSE(failed);
  EXPECT_EQ(velmo::shell::read_whole_file(dest).value_or(""), "earlier");
  // The failed export has to remove its temporary file too, not just spare the target.
  for (const auto& entry : std::filesystem::directory_iterator(scratch_dir()))
    EXPECT_EQ(entry.path().filename().string().find("velmo-tmp"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace ostrane::text

namespace ostrane::text {
namespace {
using namespace ostrane::testing;

// Helvetica whose codes A, B, C read through a ToUnicode map as Hebrew shin,
// lamed and a combining acute accent; code D has no entry at all.
std::string mapped_text_pdf(const std::string& shown) {
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def "
      "1 begincodespacerange <00> <FF> endcodespacerange 3 beginbfchar <41> <05E9> <42> <05DC> <43> <0301> "
      "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
  // The number depends on the page count, here 1. The font is the first extra object and refers to
  // the map as the one after it, so the order of the two in the list below matters.
  const std::size_t first = velmo::pdf::testing::first_extra_object(1);
  return pdf_with_pages({{"BT /F2 20 Tf 100 700 Td (" + shown + ") Tj ET", "/MediaBox [0 0 595 842]",
                          "/Font << /F2 " + std::to_string(first) + " 0 R >>"}},
                        "",
                        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " +
                             std::to_string(first + 1) + " 0 R >>",
                         stream_object("", cmap)});
}

TEST(PageText, RightToLeftCombiningAndUnmappedTextReadWithoutFailing) {
  const auto doc = load_pdf(mapped_text_pdf("ABC DABD"));
  const auto uids = uids_for(1);
  auto text = read_page_text(test_pdfium(), doc.get(), uids, 101);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->boxes.size(), text->chars.size());
  // These look for presence only, leaving open the order of the characters and what the unmapped
  // code reads as.
  EXPECT_NE(text->chars.find(U'\u05E9'), std::u32string::npos);
  EXPECT_NE(text->chars.find(U'\u05DC'), std::u32string::npos);
  EXPECT_NE(text->chars.find(U'\u0301'), std::u32string::npos);
  auto words = count_doc_words(test_pdfium(), doc.get());
  ASSERT_TRUE(words);
  // The one space in "ABC DABD" makes two words, whatever the letters read as.
  EXPECT_EQ(*words, 2u);
  // The JSON of whatever PDFium read is valid UTF-8 JSON.
  EXPECT_NO_THROW((void)nlohmann::json::parse(written(page_chars_json(*text))));
}

}  // namespace
}  // namespace ostrane::text
