/*
 * Decides whether a page is blank, text first and ink second: any visible character settles it
 * without drawing, otherwise the page is rendered small and its dark pixels are counted against a
 * share of the total.
 */
#include "velmo/doc/sheets.h"

#include <cmath>

#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/pdf/render.h"
#include "velmo/pdf/utf16.h"
#include "velmo/text/utf8.h"

namespace velmo::doc {

std::size_t count_ink_pixels(const std::uint8_t* rgba, std::size_t pixel_count) {
  std::size_t ink = 0;
  for (std::size_t i = 0; i < pixel_count; ++i, rgba += 4) {
    const double grey = 0.2126 * rgba[0] + 0.7152 * rgba[1] + 0.0722 * rgba[2];
    // Rounded before comparing, so 199.4 is ink and 199.6 is not. Alpha plays no part.
    if (std::lround(grey) < kInkGreyBelow) ++ink;
  }
  return ink;
}

bool is_blank_ink(std::size_t ink, std::size_t pixel_count) {
  // Strictly below the share: a picture of 200 by 283 pixels has a limit of 169.8, so 169 dark
  // pixels are blank and 170 are not.
  return static_cast<float>(ink) < kBlankInkRatio * static_cast<float>(pixel_count);
}

bool page_has_text(const pdfium::Pdfium& pdf, FPDF_PAGE page) {
  auto text = pdfium::load_text_page(pdf, page);
  if (!text) return false;
  // Every character of the page counts, wherever it stands: a text cut by
  // the page's boxes, or on a page turned or not starting at 0, 0, is text.
  const int count = pdf->FPDFText_CountChars(text->get());
  if (count <= 0) return false;
  // One unit more than the count, for the terminator PDFium writes.
  std::vector<std::uint16_t> units(static_cast<std::size_t>(count) + 1);
  pdf->FPDFText_GetText(text->get(), 0, count, units.data());
  return !text::trim_unicode_white_space(pdf::utf16_to_string(pdf::until_nul(units))).empty();
}

std::expected<bool, std::string> page_is_blank(const pdfium::Pdfium& library, FPDF_DOCUMENT document, int index,
                                              FPDF_PAGE page, FPDF_FORMHANDLE form) {
  if (page_has_text(library, page)) return false;
  const float width = library->FPDF_GetPageWidthF(page);
  const float height = library->FPDF_GetPageHeightF(page);
  const float scale = width > 0 ? kBlankTestWidth / width : 1;
  // An A4 page 595 by 842 points is drawn 200 by 283; a very flat page still gets one row.
  pdf::Region region{scale, 0, 0, static_cast<std::uint32_t>(kBlankTestWidth),
                     static_cast<std::uint32_t>(std::max(1L, std::lround(height * scale)))};
  auto image = pdf::render_page_rgba(library, document, index, page, region, pdf::kPictureMaxSide, form);
  if (!image) return std::unexpected(image.error());
  const std::size_t pixels = std::size_t{pdf::image_width(*image)} * pdf::image_height(*image);
  // The pixels start after the image's header.
  return is_blank_ink(count_ink_pixels(image->data() + pdf::kImageHeaderSize, pixels), pixels);
}

std::expected<bool, std::string> page_is_blank(pdf::EngineDoc& doc, int index, FPDF_PAGE page) {
  return page_is_blank(doc.pdf, doc.handle(), index, page, doc.form_handle());
}

}  // namespace velmo::doc
