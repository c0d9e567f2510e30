#include "ostrane/doc/page_labels.h"

#include <qpdf/QPDF.hh>

#include "ostrane/text/reading_test_support.h"

namespace ostrane::doc {
namespace {
using namespace ostrane::testing;

std::string pages_with_catalog(std::size_t pages, const std::string& catalog, std::vector<std::string> more = {}) {
  return pdf_with_pages(std::vector<PageSpec>(pages, PageSpec{""}), catalog, std::move(more));
}

TEST(PageLabels, RangesAndLabelsAreReadFromTheNumberTree) {
  struct Case {
    std::string name;
    std::size_t pages;
    std::string catalog;
    std::vector<std::string> more;
    std::string json;
  } cases[] = {
      {"no labels", 3, "", {}, R"([[],["1","2","3"]])"},
      {"roman then decimal", 6, "/PageLabels << /Nums [0 << /S /r >> 4 << /S /D >>] >>", {},
       R"([[{"start":0,"style":"r","prefix":"","first":1},{"start":4,"style":"D","prefix":"","first":1}],)"
       R"(["i","ii","iii","iv","1","2"]])"},
      {"letters past z", 1, "/PageLabels << /Nums [0 << /S /a /St 27 >>] >>", {},
       R"([[{"start":0,"style":"a","prefix":"","first":27}],["aa"]])"},
      {"prefix only, no style", 2, "/PageLabels << /Nums [0 << /P (Cover) >>] >>", {},
       R"([[{"start":0,"style":"","prefix":"Cover","first":1}],["Cover","Cover"]])"},
      {"kids after the node's own pairs, sorted", 3,
       "/PageLabels << /Nums [2 << /S /A >>] /Kids [<< /Nums [0 << /S /D /St 5 >>] >>] >>", {},
       R"([[{"start":0,"style":"D","prefix":"","first":5},{"start":2,"style":"A","prefix":"","first":1}],)"},
  };
  for (const auto& c : cases) {
    const auto doc = load_pdf(pages_with_catalog(c.pages, c.catalog, c.more));
    const PageLabels labels = read_page_labels(test_pdfium(), doc.get(), false);
    // The labels are PDFium's own reading; a tree it does not follow still
    // gives one label per page.
    EXPECT_TRUE(written(page_labels_json(labels)).starts_with(c.json)) << c.name << ": " << written(page_labels_json(labels));
    EXPECT_EQ(labels.labels.size(), c.pages) << c.name;
  }
  // The negative start is skipped; a negative first number reads as 1.
  const auto odd = load_pdf(pages_with_catalog(2, "/PageLabels << /Nums [-3 << /S /R >> 0 << /S /D /St -2 >>] >>"));
  const PageLabels labels = read_page_labels(test_pdfium(), odd.get(), false);
  ASSERT_EQ(labels.ranges.size(), 1u);
  EXPECT_EQ(labels.ranges[0].start, 0u);
  EXPECT_EQ(labels.ranges[0].first, 1u);
  EXPECT_EQ(labels.labels.size(), 2u);
}

TEST(PageLabels, ProtectedDocumentsGiveLabelsButNoRanges) {
  const auto doc = load_pdf(pages_with_catalog(2, "/PageLabels << /Nums [0 << /S /R >>] >>"));
  const PageLabels labels = read_page_labels(test_pdfium(), doc.get(), true);
  EXPECT_TRUE(labels.ranges.empty());
  EXPECT_EQ(labels.labels, (std::vector<std::string>{"I", "II"}));
  auto refused = page_labels_written(test_pdfium()), doc.get(), true, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "This PDF is password protected. Remove the password (Tools \u203a Protect) to change its page numbering.");
}

TEST(PageLabels, WritingKeepsTheFirstOfEachStartAndOnlyNonDefaultKeys) {
  const auto doc = load_pdf(pages_with_catalog(6, ""));
  const std::vector<LabelRange> ranges = {
      {4, "D", "", 1}, {0, "r", "", 1}, {3, "A", "", 1}, {3, "R", "", 1}, {5, "D", "\u00e9-", 7}};
  auto written = page_labels_written(test_pdfium()), doc.get(), false, ranges);
  ASSERT_TRUE(written) << written.error();
  QPDF file;
  file.processMemoryFile("labels", written->data(), written->size());
  QPDFObjectHandle tree = file.getRoot().getKey("/PageLabels");
  EXPECT_FALSE(tree.isIndirect());
  EXPECT_EQ(tree.getKey("/Nums").unparse(),
            "[ 0 << /S /r >> 3 << /S /A >> 4 << /S /D >> 5 << /P <feff00e9002d> /S /D /St 7 >> ]");
  const auto reloaded = load_pdf(*written);
  EXPECT_EQ(read_page_labels(test_pdfium(), reloaded.get(), false).labels,
            (std::vector<std::string>{"i", "ii", "iii", "A", "1", "\u00e9-7"}));
  auto cleared = page_labels_written(test_pdfium()), reloaded.get(), false, {});
  ASSERT_TRUE(cleared);
  const auto plain = load_pdf(*cleared);
  EXPECT_EQ(written(page_labels_json(read_page_labels(test_pdfium(), plain.get(), false))),
            R"([[],["1","2","3","4","5","6"]])");
}

}  // namespace
}  // namespace ostrane::doc
