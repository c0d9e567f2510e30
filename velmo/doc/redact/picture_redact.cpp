/*
 * Overwrites marked pixels of pictures with the box colour and tells the caller when a page has to
 * become a picture instead. For a picture directly on the page, redact_image_object reads its
 * matrix, has blank_image_pixels map the boxes back to pixels and fill them, and wraps the result
 * in a new image object. A form is only searched: redact_form_object walks its children and nested
 * forms, carrying the matrix down, and stops at the first hit without changing anything.
 */
#include "velmo/doc/redact/picture_redact.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "velmo/doc/redact/path_cut.h"
#include "velmo/pdf/page_walkers.h"

namespace velmo::doc::redact {

namespace {

constexpr double kSingular = 1e-9;
constexpr int kAlphaSamples = 64;
constexpr int kOpaqueEnough = 250;

constexpr int kObjectPath = 2;
constexpr int kObjectImage = 3;
constexpr int kObjectForm = 5;

// Compared with what FPDFBitmap_GetFormat returns. The numbers must stay in a row, as
// blank_image_pixels accepts a format by testing against the first and the last.
constexpr int kFormatGrey = 1;
constexpr int kFormatBgr = 2;
constexpr int kFormatBgrx = 3;
constexpr int kFormatBgra = 4;

struct PixelValue {
  std::array<std::uint8_t, 4> bytes{};
  int size = 0;
};

PixelValue pixel_value(int format, BoxColour c) {
  switch (format) {
    case kFormatGrey: {
      // The weights add up to 1, so white stays 255; pure red gives 0.299 * 255 = 76.2, stored as
      // 76.
      const double grey = std::round(0.299 * c.r + 0.587 * c.g + 0.114 * c.b);
      return {{static_cast<std::uint8_t>(std::clamp(grey, 0.0, 255.0))}, 1};
    }
    case kFormatBgr: return {{c.b, c.g, c.r}, 3};
    // The fourth byte makes the pixel opaque in BGRA; BGRx does not use it.
    default: return {{c.b, c.g, c.r, 255}, 4};
  }
}

// Column (x) and row (y) in the picture's pixels of a page-space point.
struct PixelPoint {
  double x = 0, y = 0;
};

// Fills the pixel rows the quadrilateral covers, each from its leftmost to
// its rightmost crossing, grown by a pixel on every side.
void fill_quad(std::uint8_t* buffer, int width, int height, int stride, const std::array<PixelPoint, 4>& quad,
               const PixelValue& value) {
  double min_row = quad[0].y, max_row = quad[0].y, min_col = quad[0].x, max_col = quad[0].x;
  for (const PixelPoint& p : quad) {
    min_row = std::min(min_row, p.y);
    max_row = std::max(max_row, p.y);
    min_col = std::min(min_col, p.x);
    max_col = std::max(max_col, p.x);
  }
  if (!std::isfinite(min_row) || !std::isfinite(max_row) || !std::isfinite(min_col) || !std::isfinite(max_col)) return;
  // Held to the picture, so a quad above or below it gives an empty range. A quad over columns 10
  // … 20 and rows 5 … 8 fills rows 4 … 9 and columns 9 … 21.
  const double first_row = std::max(std::floor(min_row) - 1, 0.0);
  const double last_row = std::min(std::ceil(max_row) + 1, static_cast<double>(height - 1));
  for (double row = first_row; row <= last_row; ++row) {
    const double scan = row + 0.5;
    double lo = 0, hi = 0;
    int crossings = 0;
    for (int i = 0; i < 4; ++i) {
      const PixelPoint a = quad[i], b = quad[(i + 1) % 4];
      // Only one end of a side is inclusive, so a scan line passing through a corner counts it
      // once. A level side never crosses, which keeps b.y - a.y below from being 0.
      const bool crosses = (a.y <= scan && b.y > scan) || (b.y <= scan && a.y > scan);
      if (!crosses) continue;
      const double x = a.x + (scan - a.y) * (b.x - a.x) / (b.y - a.y);
      lo = crossings == 0 ? x : std::min(lo, x);
      hi = crossings == 0 ? x : std::max(hi, x);
      ++crossings;
    }
    // Rows added above and below the quad meet none of its sides; they take its full width, which
    // covers too much rather than too little.
    if (crossings < 2) {
      lo = min_col;
      hi = max_col;
    }
    const int from = static_cast<int>(std::max(std::floor(lo) - 1, 0.0));
    const int to = static_cast<int>(std::min(std::ceil(hi) + 1, static_cast<double>(width - 1)));
    std::uint8_t* line = buffer + static_cast<std::ptrdiff_t>(row) * stride;
    for (int col = from; col <= to; ++col) std::copy_n(value.bytes.begin(), value.size, line + col * value.size);
  }
}

}  // namespace

bool image_has_alpha(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_PAGEOBJECT image) {
  // The rendering takes in the picture's mask, which the bitmap from FPDFImageObj_GetBitmap leaves
  // out.
  auto bitmap = pdfium::adopt<pdfium::Bitmap>(pdf, pdf->FPDFImageObj_GetRenderedBitmap(document, page, image));
  if (!bitmap) return true;
  if (pdf->FPDFBitmap_GetFormat(bitmap.get()) != kFormatBgra) return false;
  const int width = pdf->FPDFBitmap_GetWidth(bitmap.get());
  const int height = pdf->FPDFBitmap_GetHeight(bitmap.get());
  if (height < 3 || width < 3) return false;
  const int stride = pdf->FPDFBitmap_GetStride(bitmap.get());
  const auto* buffer = static_cast<const std::uint8_t*>(pdf->FPDFBitmap_GetBuffer(bitmap.get()));
  if (!buffer) return true;
  // Samples a grid of inner pixels: a picture 200 high has 198 inner rows and a step of 198 / 64 =
  // 3, while small ones get a step of 1.
  const int row_step = std::max(1, (height - 2) / kAlphaSamples);
  const int col_step = std::max(1, (width - 2) / kAlphaSamples);
  for (int row = 1; row < height - 1; row += row_step)
    for (int col = 1; col < width - 1; col += col_step)
      if (buffer[static_cast<std::ptrdiff_t>(row) * stride + col * 4 + 3] < kOpaqueEnough) return true;
  return false;
}

bool object_box_on_page(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object, const pdf::Matrix& parent,
                        const MarkBoxes& boxes) {
  if (boxes.empty()) return false;
  const pdf::Matrix m = pdf::followed_by(pdf::object_matrix(pdf, object), parent);
  double left = 0, right = 0, bottom = 0, top = 0;
  bool first = true;
  // A rotated or skewed matrix can put any corner outermost, so all four are mapped. The upright
  // box around them may overlap a mark that the turned picture itself misses.
  for (auto [u, v] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}) {
    const pdf::ViewPoint p = m.apply(u, v);
    left = first ? p.x : std::min(left, p.x);
    right = first ? p.x : std::max(right, p.x);
    bottom = first ? p.y : std::min(bottom, p.y);
    top = first ? p.y : std::max(top, p.y);
    first = false;
  }
  return std::any_of(boxes.begin(), boxes.end(), [&](const MarkBox& box) {
    return box.overlaps(static_cast<float>(left), static_cast<float>(bottom), static_cast<float>(right),
                        static_cast<float>(top));
  });
}

std::optional<pdfium::Bitmap> blank_image_pixels(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT image,
                                                 const pdf::Matrix& m, const MarkBoxes& boxes, BoxColour colour) {
  const double det = m.a * m.d - m.b * m.c;
  // to_pixel divides by the determinant, and a picture squeezed to a line has no way back from
  // page to pixels.
  if (std::abs(det) < kSingular) return std::nullopt;
  auto bitmap = pdfium::adopt<pdfium::Bitmap>(pdf, pdf->FPDFImageObj_GetBitmap(image));
  if (!bitmap) return std::nullopt;
  const int format = pdf->FPDFBitmap_GetFormat(bitmap.get());
  if (format < kFormatGrey || format > kFormatBgra) return std::nullopt;
  const int width = pdf->FPDFBitmap_GetWidth(bitmap.get());
  const int height = pdf->FPDFBitmap_GetHeight(bitmap.get());
  if (width < 1 || height < 1) return bitmap;
  const int stride = pdf->FPDFBitmap_GetStride(bitmap.get());
  auto* buffer = static_cast<std::uint8_t*>(pdf->FPDFBitmap_GetBuffer(bitmap.get()));
  if (!buffer) return std::nullopt;
  const PixelValue value = pixel_value(format, colour);
  // Inverts the matrix, then scales the unit square to pixels; rows count from the top while v
  // grows upward, hence 1 - v. With a = 200, d = 100, e = 50, f = 60, b and c 0 and a 400 by 200
  // picture, the point (150, 85) gives u = 0.5 and v = 0.25, so column 200 and row 150.
  auto to_pixel = [&](double x, double y) {
    const double u = (m.d * (x - m.e) - m.c * (y - m.f)) / det;
    const double v = (-m.b * (x - m.e) + m.a * (y - m.f)) / det;
    return PixelPoint{u * width, (1 - v) * height};
  };
  for (const MarkBox& box : boxes) {
    // Corners taken around the box, so the sides join them in order.
    const std::array<PixelPoint, 4> quad{to_pixel(box.x0, box.y0), to_pixel(box.x1, box.y0),
                                         to_pixel(box.x1, box.y1), to_pixel(box.x0, box.y1)};
    fill_quad(buffer, width, height, stride, quad, value);
  }
  return bitmap;
}

// The old object stays as it is, and an empty handle means failure. No parent matrix enters, so
// the picture must stand directly on the page for the boxes to fit.
pdfium::PageObject redact_image_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_PAGEOBJECT image,
                                       const MarkBoxes& boxes, BoxColour colour) {
  FS_MATRIX matrix{1, 0, 0, 1, 0, 0};
  if (!pdf->FPDFPageObj_GetMatrix(image, &matrix)) matrix = {1, 0, 0, 1, 0, 0};
  const pdf::Matrix m{matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f};
  auto bitmap = blank_image_pixels(pdf, image, m, boxes, colour);
  if (!bitmap) return {};
  auto fresh = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_NewImageObj(document));
  if (!fresh) return {};
  if (!pdf->FPDFImageObj_SetBitmap(nullptr, 0, fresh.get(), bitmap->get())) return {};
  pdf->FPDFPageObj_SetMatrix(fresh.get(), &matrix);
  return fresh;
}

FormOutcome redact_form_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_PAGE page,
                               FPDF_PAGEOBJECT form, const pdf::Matrix& form_matrix, const MarkBoxes& boxes,
                               BoxColour colour) {
  // PDFium writes a page's content anew but never the content of a form it
  // draws: a path taken out of a form, or pixels set into a picture inside
  // one, would be back in the saved file. So anything under a mark inside a
  // form sends the page to be pictured.
  for (int index = 0, count = pdf->FPDFFormObj_CountObjects(form); index < count; ++index) {
    FPDF_PAGEOBJECT child = pdf->FPDFFormObj_GetObject(form, static_cast<unsigned long>(index));
    if (!child) continue;
    const pdf::Matrix child_matrix = pdf::followed_by(pdf::object_matrix(pdf, child), form_matrix);
    switch (pdf->FPDFPageObj_GetType(child)) {
      case kObjectPath: {
        DrawMode mode;
        if (!read_draw_mode(pdf, child, mode)) mode = {};
        if (mode.paints() && path_hits_boxes(path_segments(pdf, child, child_matrix), boxes))
          return FormOutcome::to_raster;
        break;
      }
      case kObjectImage:
        // Takes form_matrix, not child_matrix: object_box_on_page applies the child's own matrix
        // itself, which would otherwise count twice.
        if (object_box_on_page(pdf, child, form_matrix, boxes)) return FormOutcome::to_raster;
        break;
      case kObjectForm:
        // The child's combined matrix becomes the form matrix one level down.
        if (redact_form_object(pdf, document, page, child, child_matrix, boxes, colour) != FormOutcome::done)
          return FormOutcome::to_raster;
        break;
      default: break;
    }
  }
  return FormOutcome::done;
}

}  // namespace velmo::doc::redact
