// Drawing a page changes nothing in its document: annotations of other
// programs without appearances are drawn, and a later save writes them back
// exactly as they were.
#include <qpdf/QPDF.hh>

#include <nlohmann/json.hpp>

#include "ostrane/pdf/engine/engine_test_support.h"

namespace ostrane::pdf {
namespace {
using namespace testing;

// A note 2.8 pt square, a highlight and a blue ink stroke, each a direct
// dictionary without an appearance, as some programs write them.
constexpr const char* kForeignAnnots =
    "/Annots [ << /Type /Annot /Subtype /Text /Rect [100 700 102.8 702.8] /C [1 0 0] /Contents (note) >> "
    "<< /Type /Annot /Subtype /Highlight /Rect [100 600 200 620] /QuadPoints [100 620 200 620 100 600 200 600] "
    "/C [1 1 0] >> "
    "<< /Type /Annot /Subtype /Ink /Rect [100 400 300 500] /InkList [[110 410 200 490 290 410]] /C [0 0 1] "
    "/BS << /W 3 >> >> ]";

std::string foreign_annots_pdf() {
  return pdf_with_pages({{.content = "", .extra = std::string("/MediaBox [0 0 612 792] ") + kForeignAnnots}});
}

nlohmann::json listed(LocalEngine& e, DocId doc, PageUid uid) {
  auto text = e.call<std::string>([&](Reply<std::string> r) { return request::ListAnnots{doc, uid, std::move(r)}; });
  EXPECT_TRUE(text) << (text ? "" : text.error());
  return text ? nlohmann::json::parse(*text) : nlohmann::json::array();
}

// Pixels of a render whose blue clearly outweighs red and green.
std::size_t blue_pixels(const Bytes& bitmap, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  const std::uint32_t w = u32_at(bitmap, 0);
  std::size_t count = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) {
      const std::uint8_t* p = &bitmap[8 + (std::size_t{y} * w + x) * 4];
      if (p[2] > 150 && p[0] < 100 && p[1] < 100) ++count;
    }
  return count;
}

TEST(DrawingLeavesDocument, ASaveAfterDrawingWritesForeignAnnotationsAsTheyWere) {
  LocalEngine e;
  const DocState doc = e.open_ok(write_file("foreign.pdf", foreign_annots_pdf()));
  const nlohmann::json before = listed(e, doc.id, 1);
  ASSERT_EQ(before.size(), 3u);
  auto bitmap = e.render(doc.id, 1, 612);
  ASSERT_TRUE(bitmap) << bitmap.error();
  EXPECT_EQ(listed(e, doc.id, 1), before);
  EXPECT_NEAR(before[0]["rect"][2].get<double>(), 2.8, 1e-3);

  const fs::path copy = files_dir() / "foreign-copy.pdf";
  ASSERT_TRUE(e.save(doc.id, copy, true));
  QPDF saved;
  saved.processFile(copy.c_str());
  std::vector<QPDFObjectHandle> pages = saved.getAllPages();
  QPDFObjectHandle annots = pages.at(0).getKey("/Annots");
  ASSERT_EQ(annots.getArrayNItems(), 3);
  for (int i = 0; i < 3; ++i) {
    QPDFObjectHandle annot = annots.getArrayItem(i);
    EXPECT_FALSE(annot.hasKey("/AP")) << i;
    EXPECT_FALSE(annot.hasKey("/PDFIUM_HasGeneratedAP")) << i;
  }
  EXPECT_EQ(annots.getArrayItem(0).getKey("/Rect").unparse(), "[ 100 700 102.8 702.8 ]");
}

TEST(DrawingLeavesDocument, TheInkStrokeIsDrawn) {
  LocalEngine e;
  const DocState doc = e.open_ok(write_file("ink.pdf", foreign_annots_pdf()));
  for (int turn = 0; turn < 2; ++turn) {
    auto bitmap = e.render(doc.id, 1, 612);
    ASSERT_TRUE(bitmap) << bitmap.error();
    // The stroke's box on the page as shown, y downward: 100..300 across, 292..392 down.
    EXPECT_GT(blue_pixels(*bitmap, 100, 292, 300, 392), 200u) << "render " << turn;
  }
}

}  // namespace
}  // namespace ostrane::pdf
