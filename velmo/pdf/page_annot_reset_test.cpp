/*
 * Tests annotation removal on a real PDFium page, and the reset of an engine document's per-page
 * records. The fixture makes a fresh document with one page for each test; add_squares fills it
 * and left_edges reads back which squares are still there.
 */
#include "velmo/pdf/page_annot_reset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::pdf {
namespace {

namespace fs = std::filesystem;

class PageAnnotReset : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = pdfium::Pdfium::load(fs::path(TEST_BUILD_DIR) / "pdfium");
    ASSERT_TRUE(loaded) << loaded.error();
    pdf_.emplace(std::move(*loaded));
    auto doc = pdfium::create_document(pdf());
    ASSERT_TRUE(doc);
    doc_ = std::move(*doc);
    page_ = pdfium::adopt<pdfium::Page>(pdf(), pdf()->FPDFPage_New(doc_.get(), 0, 842, 595));
    ASSERT_TRUE(page_);
  }

  const pdfium::Pdfium& pdf() const { return *pdf_; }

  // Squares whose left edges are 0, 10, 20, …: the left edge tells them apart.
  void add_squares(int count) {
    for (int i = 0; i < count; ++i) {
      auto annot = pdfium::adopt<pdfium::Annotation>(pdf(), pdf()->FPDFPage_CreateAnnot(page_.get(), FPDF_ANNOT_SQUARE));
      ASSERT_TRUE(annot);
      // FS_RECTF runs left, top, right, bottom, and PDF's y axis points up, so the top (100) is
      // greater than the bottom (50).
      const FS_RECTF rect{static_cast<float>(10 * i), 100, static_cast<float>(10 * i + 5), 50};
      ASSERT_TRUE(pdf()->FPDFAnnot_SetRect(annot.get(), &rect));
    }
  }

  std::vector<float> left_edges() {
    std::vector<float> lefts;
    for (int i = 0; i < pdf()->FPDFPage_GetAnnotCount(page_.get()); ++i) {
      auto annot = pdfium::adopt<pdfium::Annotation>(pdf(), pdf()->FPDFPage_GetAnnot(page_.get(), i));
      FS_RECTF rect{};
      EXPECT_TRUE(pdf()->FPDFAnnot_GetRect(annot.get(), &rect));
      lefts.push_back(rect.left);
    }
    return lefts;
  }

  // Members are destroyed in reverse order: the page goes first, then its document, then the
  // library whose functions close them both.
  std::optional<pdfium::Pdfium> pdf_;
  pdfium::Document doc_;
  pdfium::Page page_;
};

TEST_F(PageAnnotReset, RemovesEachIndexOnceHighestFirst) {
  add_squares(5);
  // The list is unsorted and names 3 twice; a second removal at 3 must not happen. Of the edges 0,
  // 10, 20, 30, 40, those at 1, 2 and 3 go.
  remove_annots_by_index(pdf(), page_.get(), {3, 1, 3, 2});
  // Lowest first would have removed what were annotations 1, 3 and 4.
  EXPECT_EQ(left_edges(), (std::vector<float>{0, 40}));
}

TEST_F(PageAnnotReset, EmptyListLeavesThePage) {
  add_squares(3);
  remove_annots_by_index(pdf(), page_.get(), {});
  EXPECT_EQ(left_edges(), (std::vector<float>{0, 10, 20}));
}

TEST_F(PageAnnotReset, EveryPagePreparedWithNoAppMarkups) {
  auto doc = pdfium::create_document(pdf());
  ASSERT_TRUE(doc);
  EngineDoc engine_doc(pdf(), std::move(*doc), fs::path(TEST_BUILD_DIR) / "page-reset-undo");
  engine_doc.pages.resize(3);
  // Two flags for three pages: the reset has to size the records by the page list, not by what
  // they held before.
  engine_doc.prepared = {false, true};
  engine_doc.markup_lists.emplace(std::vector<std::vector<std::uint32_t>>{{0, 2}, {1}});
  reset_page_state(engine_doc);
  EXPECT_EQ(engine_doc.prepared, (std::vector<bool>{true, true, true}));
  ASSERT_TRUE(engine_doc.markup_lists);
  EXPECT_EQ(*engine_doc.markup_lists, (std::vector<std::vector<std::uint32_t>>(3)));

  // Before the markups have loaded there are no lists; afterwards there are.
  engine_doc.markup_lists.reset();
  reset_page_state(engine_doc);
  EXPECT_EQ(engine_doc.markup_lists, (std::vector<std::vector<std::uint32_t>>(3)));
}

}  // namespace
}  // namespace velmo::pdf
