// N-up sheets and booklets with the real PDFium, read back by pdfinfo and
// pdftotext.
#include <gtest/gtest.h>

#include "velmo/files/files_test_support.h"
#include "velmo/files/n_up_job.h"

namespace velmo::files {
namespace {
using namespace testing;

fs::path imposed(const std::string& name, NUpRequest request) {
  auto bytes = on_engine<std::string>([request = std::move(request)](const pdfium::Pdfium& library) {
    return n_up_job(library, request);
  });
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
  return write_file(name, bytes ? *bytes : std::string());
}

// The page numbers on one sheet, left to right.
std::vector<int> numbers_on(const fs::path& file, int sheet) {
  std::vector<int> found;
  const std::string text = page_text(file, sheet);
  for (std::size_t at = 0; (at = text.find("Page", at)) != std::string::npos; at += 4)
    found.push_back(std::stoi(text.substr(at + 4)));
  return found;
}

TEST(NUpJob, EightPageBookletFoldsIntoFourSheets) {
  const fs::path out = imposed("booklet8.pdf", {numbered_pages(8), std::nullopt, true, 1, 1});
  ASSERT_EQ(page_sizes(out), (std::vector<std::string>(4, "842 x 595")));
  EXPECT_EQ(numbers_on(out, 1), (std::vector<int>{8, 1}));
  EXPECT_EQ(numbers_on(out, 2), (std::vector<int>{2, 7}));
  EXPECT_EQ(numbers_on(out, 3), (std::vector<int>{6, 3}));
  EXPECT_EQ(numbers_on(out, 4), (std::vector<int>{4, 5}));
}

TEST(NUpJob, OnePageBookletHasABlankLeftAndABlankSheet) {
  const fs::path out = imposed("booklet1.pdf", {numbered_pages(1), std::nullopt, true, 4, 4});
  ASSERT_EQ(page_sizes(out).size(), 2u);
  EXPECT_EQ(numbers_on(out, 1), (std::vector<int>{1}));
  EXPECT_TRUE(numbers_on(out, 2).empty());
}

TEST(NUpJob, SheetsTakeTheFirstPagesSize) {
  // Three A4 pages two by two: one portrait sheet with a place left empty.
  fs::path out = imposed("grid.pdf", {numbered_pages(3), std::nullopt, false, 2, 2});
  EXPECT_EQ(page_sizes(out), (std::vector<std::string>{"595 x 842"}));
  EXPECT_EQ(numbers_on(out, 1), (std::vector<int>{1, 2, 3}));
  // A1 landscape two across: the sheet stays A1 landscape.
  out = imposed("a1.pdf", {numbered_pages(4, "/MediaBox [0 0 2384 1684]"), std::nullopt, false, 2, 1});
  EXPECT_EQ(page_sizes(out), (std::vector<std::string>(2, "2384 x 1684")));
  // A box with an origin away from zero keeps its size.
  out = imposed("offset.pdf", {numbered_pages(2, "/MediaBox [100 200 695 1042]"), std::nullopt, false, 1, 2});
  EXPECT_EQ(page_sizes(out), (std::vector<std::string>{"595 x 842"}));
}

TEST(NUpJob, AProtectedDocumentIsImposedWithItsPasswordAndWrittenWithout) {
  const fs::path out = imposed("unlocked.pdf", {with_password(numbered_pages(2), "secret"), "secret", false, 2, 1});
  EXPECT_EQ(numbers_on(out, 1), (std::vector<int>{1, 2}));
  EXPECT_EQ(command_output("qpdf --is-encrypted " + quoted(out) + "; echo $?"), "2\n");
}

TEST(NUpJob, AWrongPasswordIsPdfiumsError) {
  auto bytes = on_engine<std::string>([](const pdfium::Pdfium& library) {
    return n_up_job(library, {with_password(numbered_pages(2), "secret"), "wrong", false, 2, 1});
  });
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().find("Password"), std::string::npos) << bytes.error();
}

}  // namespace
}  // namespace velmo::files
