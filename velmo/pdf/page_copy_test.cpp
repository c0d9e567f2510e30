// Pages copied with the real PDFium: the order asked for, and what the pages
// share copied once, as qpdf and poppler read the written file.
#include "velmo/pdf/page_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "velmo/pdf/command_output.h"
#include "velmo/pdf/shared_font_test_support.h"

namespace velmo::pdf {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Loads PDFium for each test and gives the tests a way to read a written file back with a tool
// other than PDFium.
class PageCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = pdfium::Pdfium::load(fs::path(TEST_BUILD_DIR) / "pdfium");
    ASSERT_TRUE(loaded) << loaded.error();
    pdf_.emplace(std::move(*loaded));
  }
  const pdfium::Pdfium& pdf() const { return *pdf_; }

  // The words of each page of `file`, one line per page, as pdftotext reads them.
  static std::string page_words(const std::string& file) {
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    const fs::path path = fs::temp_directory_path() / fmt::format("page-copy-{}.pdf", ::getpid());
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before pdftotext opens the file.
    std::ofstream(path, std::ios::binary) << file;
    std::string words = command_output(fmt::format("pdftotext -raw '{}' - 2>/dev/null", path.string()));
    fs::remove(path);
    return words;
  }

 private:
  std::optional<pdfium::Pdfium> pdf_;
};

TEST_F(PageCopy, PagesComeInTheOrderAskedAndShareTheirFontOnce) {
  const std::string source = shared_font_pdf(4);
  // The counts below mean something only if the source itself holds its font once.
  ASSERT_EQ(font_program_count(source), 1u);
  auto from = pdfium::load_document(pdf(), source);
  ASSERT_TRUE(from) << from.error().text;
  struct Case {
    std::vector<int> indices;
    std::string words;
  };
  // The cases cover a subset, a repeated page out of order, and the whole document. pdftotext ends
  // each page with a form feed, so the expected words show page breaks as well as order.
  for (const Case& c : std::vector<Case>{{{1, 3}, "Sheet 2\n\fSheet 4\n\f"},
                                         {{3, 0, 3}, "Sheet 4\n\fSheet 1\n\fSheet 4\n\f"},
                                         {{0, 1, 2, 3}, "Sheet 1\n\fSheet 2\n\fSheet 3\n\fSheet 4\n\f"}}) {
    auto copy = copy_pages_to_new(pdf(), from->get(), c.indices);
    ASSERT_TRUE(copy) << copy.error();
    auto saved = pdfium::save_document(pdf(), copy->get());
    ASSERT_TRUE(saved) << saved.error();
    const std::string asked = ::testing::PrintToString(c.indices);
    EXPECT_EQ(page_words(*saved), c.words) << asked;
    EXPECT_EQ(font_program_count(*saved), 1u) << asked;
    // A copy of all four pages leaves nothing out, so it need not be smaller than the source.
    if (c.indices.size() < 4) EXPECT_LT(saved->size(), source.size()) << asked;
  }
}

TEST_F(PageCopy, PagesGoInAtThePlaceGiven) {
  auto from = pdfium::load_document(pdf(), shared_font_pdf(3));
  ASSERT_TRUE(from) << from.error().text;
  auto into = pdfium::load_document(pdf(), shared_font_pdf(2));
  ASSERT_TRUE(into) << into.error().text;
  const std::vector<int> last_two{1, 2};
  // Position 1 lies between the two pages already there: Sheet 1, then the copied Sheets 2 and 3,
  // then the old Sheet 2.
  ASSERT_TRUE(copy_pages(pdf(), into->get(), from->get(), last_two, 1));
  ASSERT_TRUE(copy_pages(pdf(), into->get(), from->get(), {}, 0)) << "no pages is nothing to do";
  auto saved = pdfium::save_document(pdf(), into->get());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(page_words(*saved), "Sheet 1\n\fSheet 2\n\fSheet 3\n\fSheet 2\n\f");
  // The source has three pages, so index 7 does not exist and the import has to report failure.
  const std::vector<int> missing{7};
  EXPECT_FALSE(copy_pages(pdf(), into->get(), from->get(), missing, 0));
}

}  // namespace
}  // namespace velmo::pdf
