#include <gtest/gtest.h>

#include "ostrane/edit/edit_model_test_support.h"

namespace ostrane::edit {
namespace {

using namespace testing;

// Letter upright, and A4 turned a quarter with its box off the origin.
struct CropBoxes : ::testing::Test {
  LocalEngine local;
  pdf::DocId doc = local.open_ok(write_file("crop-boxes.pdf",
                                            pdf_with_pages({{"", "/MediaBox [0 0 612 792]"},
                                                            {"", "/MediaBox [100 200 695 1042] /Rotate 90"}})))
                       .id;
  std::array<float, 4> crop_box(int index) {
    auto page = velmo::pdfium::load_page(local.session(doc).pdf, local.session(doc).handle(), index);
    float l = 0, b = 0, r = 0, t = 0;
    EXPECT_TRUE(local.session(doc).pdf->FPDFPage_GetCropBox(page->get(), &l, &b, &r, &t));
    return {l, b, r, t};
  }
};

TEST_F(CropBoxes, EighteenPointsMustRemain) {
  auto refused = send_edit(local, doc, R"({"kind":"crop","uids":[1],"margins":[297.5,0,297,0]})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "that crop leaves almost nothing of a page");
  EXPECT_TRUE(local.state(doc)->steps.empty());
  edit_ok(local, doc, R"({"kind":"crop","uids":[1],"margins":[297,0,297,0]})");
  EXPECT_EQ(crop_box(0), (std::array<float, 4>{297, 0, 315, 792}));
}

TEST_F(CropBoxes, MarginsAreMeasuredOnThePageAsShown) {
  // Turned a quarter clockwise, the shown left edge is the page's bottom edge.
  edit_ok(local, doc, R"({"kind":"crop","uids":[2],"margins":[10,0,0,0]})");
  EXPECT_EQ(crop_box(1), (std::array<float, 4>{100, 210, 695, 1042}));
  // No margins keep the whole of what is shown.
  edit_ok(local, doc, R"({"kind":"undo"})");
  edit_ok(local, doc, R"({"kind":"crop","uids":[2],"margins":[0,0,0,0]})");
  EXPECT_EQ(crop_box(1), (std::array<float, 4>{100, 200, 695, 1042}));
  // Negative margins reach past the page: the shown top is the page's left edge.
  edit_ok(local, doc, R"({"kind":"crop","uids":[2],"margins":[0,-5,0,0]})");
  EXPECT_EQ(crop_box(1), (std::array<float, 4>{95, 200, 695, 1042}));
}

}  // namespace
}  // namespace ostrane::edit
