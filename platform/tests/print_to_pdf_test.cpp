/*
 * Checks the two GTK objects that describe a PDF print by reading their values back: the page
 * setup made from a PdfPrint's paper and margins, and the print settings made from its destination
 * path.
 */
#include "shell/print_to_pdf.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::detail;

TEST(PrintToPdf, PaperAndMarginsInMillimetresPortrait) {
  platform::PdfPrint print;
  print.dest = "/tmp/out dir/a4.pdf";
  print.width_mm = 210;
  print.height_mm = 297;
  // The order is top, right, bottom, left. Four different values make a swapped pair fail below.
  const double margins[4] = {10, 15, 20, 25};
  std::copy(std::begin(margins), std::end(margins), print.margins_mm);

  auto setup = pdf_page_setup(print);
  EXPECT_EQ(gtk_page_setup_get_orientation(setup.get()), GTK_PAGE_ORIENTATION_PORTRAIT);
  EXPECT_DOUBLE_EQ(gtk_page_setup_get_paper_width(setup.get(), GTK_UNIT_MM), 210);
  EXPECT_DOUBLE_EQ(gtk_page_setup_get_paper_height(setup.get(), GTK_UNIT_MM), 297);
  EXPECT_NEAR(gtk_page_setup_get_paper_width(setup.get(), GTK_UNIT_INCH), 210 / 25.4, 1e-9);
  // 10 mm / 25.4 is 0.3937 inches; the expected figures are rounded to four places, hence the
  // wider tolerance.
  EXPECT_NEAR(gtk_page_setup_get_top_margin(setup.get(), GTK_UNIT_INCH), 0.3937, 1e-4);
  EXPECT_NEAR(gtk_page_setup_get_right_margin(setup.get(), GTK_UNIT_INCH), 0.5906, 1e-4);
  EXPECT_NEAR(gtk_page_setup_get_bottom_margin(setup.get(), GTK_UNIT_INCH), 0.7874, 1e-4);
  EXPECT_NEAR(gtk_page_setup_get_left_margin(setup.get(), GTK_UNIT_INCH), 0.9843, 1e-4);

  auto settings = pdf_print_settings(print.dest);
  EXPECT_STREQ(gtk_print_settings_get_printer(settings.get()), "Print to File");
  EXPECT_STREQ(gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT), "pdf");
  // The path becomes a file URI, so the space in "out dir" has to be escaped as %20.
  EXPECT_STREQ(gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI), "file:///tmp/out%20dir/a4.pdf");
  EXPECT_DOUBLE_EQ(gtk_print_settings_get_scale(settings.get()), 100);
}

}  // namespace
