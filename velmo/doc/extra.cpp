/*
 * Draws a page to RGBA pixels, finds the box around whatever is not near white, and turns the
 * distances from that box to the image edges into page units. The overload taking an EngineDoc
 * passes its PDFium and form handle to the other, which renders, calls find_content_box and
 * scales. A failed render returns its error.
 */
#include "velmo/doc/extra.h"

#include <algorithm>
#include <cmath>

#include "velmo/pdf/render.h"

namespace velmo::doc {

std::optional<ContentBox> find_content_box(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height) {
  std::optional<ContentBox> box;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rgba + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = row + std::size_t{x} * 4;
      // One channel below 235 makes a pixel content, so (255, 255, 200) counts; alpha is not
      // looked at.
      if (p[0] >= kContentChannelBelow && p[1] >= kContentChannelBelow && p[2] >= kContentChannelBelow) continue;
      if (!box) {
        box = ContentBox{x, y, x, y};
      } else {
        box->x0 = std::min(box->x0, x), box->x1 = std::max(box->x1, x);
        box->y0 = std::min(box->y0, y), box->y1 = std::max(box->y1, y);
      }
    }
  }
  return box;
}

std::expected<std::array<float, 4>, std::string> white_margins(pdf::EngineDoc& doc, FPDF_PAGE page, float w, float h,
                                                               float pad) {
  return white_margins(doc.pdf, doc.form_handle(), page, w, h, pad);
}

std::expected<std::array<float, 4>, std::string> white_margins(const pdfium::Pdfium& pdf, FPDF_FORMHANDLE form,
                                                               FPDF_PAGE page, float w, float h, float pad) {
  // A page 595 wide is drawn 595 pixels wide at scale 1, one 5000 wide at 4000 pixels and scale
  // 0.8.
  const auto width = static_cast<std::uint32_t>(std::clamp<long>(std::lround(w), 16, 4000));
  const float scale = w > 0 ? static_cast<float>(width) / w : 1;
  pdf::Region region{scale, 0, 0, width, static_cast<std::uint32_t>(std::max(1L, std::lround(h * scale)))};
  auto image = pdf::render_page_rgba(pdf, page, region, pdf::kPictureMaxSide, form);
  if (!image) return std::unexpected(image.error());
  const std::uint32_t W = pdf::image_width(*image), H = pdf::image_height(*image);
  auto box = find_content_box(image->data() + pdf::kImageHeaderSize, W, H);
  if (!box) return std::array<float, 4>{0, 0, 0, 0};
  auto margin = [pad](double value) { return static_cast<float>(std::max(0.0, value - pad)); };
  // The last content pixel is itself covered, hence + 1: with w = W = 595, x1 = 522 and pad 10,
  // the right margin is 595 - 523 - 10 = 62.
  return std::array<float, 4>{margin(box->x0 * double{w} / W), margin(box->y0 * double{h} / H),
                              margin(w - (box->x1 + 1.0) * w / W), margin(h - (box->y1 + 1.0) * h / H)};
}

}  // namespace velmo::doc
