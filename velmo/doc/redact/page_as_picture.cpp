/*
 * Turns a page into a single JPEG of itself with the marks painted over. Marked annotations go
 * first, then the page is drawn at a resolution taken from its sharpest image, the boxes are
 * filled in the pixels, and the result is encoded. Only then are the page's objects removed and
 * the picture put in their place, so a failure up to the encoding leaves the objects standing. One
 * display transform serves both ways: forward to paint the marks, inverted to place the picture.
 */
#include "velmo/doc/redact/page_as_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/page_walkers.h"

namespace velmo::doc::redact {

namespace {

constexpr int kObjectImage = 3;
// Narrower images are ignored: 100 pixels across 0.005 inches would ask for 20000 dpi.
constexpr double kSmallestPlacedInches = 0.01;

// Reads the JPEG bytes for PDFium, which copies them while loading.
struct ByteSource {
  const std::string* bytes = nullptr;
  static int get_block(void* param, unsigned long position, unsigned char* buffer, unsigned long size) {
    const auto* self = static_cast<const ByteSource*>(param);
    // Testing the position first keeps the subtraction from wrapping, and no sum can overflow. Of
    // 100 bytes, a read of 20 at 90 is refused, since only 10 are left.
    if (position > self->bytes->size() || size > self->bytes->size() - position) return 0;
    std::memcpy(buffer, self->bytes->data() + position, size);
    return 1;
  }
};

// The page as displayed, annotations drawn, on white, as RGB rows.
std::expected<std::vector<std::uint8_t>, std::string> render_rgb(const pdfium::Pdfium& pdf, FPDF_PAGE page, int width,
                                                                 int height) {
  auto bitmap = pdfium::create_bitmap(pdf, width, height, FPDFBitmap_BGRx);
  if (!bitmap) return std::unexpected(bitmap.error());
  pdf->FPDFBitmap_FillRect(bitmap->get(), 0, 0, width, height, 0xFFFFFFFF);
  // Annotations are drawn in because empty_page later removes those not kept, and the picture is
  // then all that shows them.
  pdf->FPDF_RenderPageBitmap(bitmap->get(), page, 0, 0, width, height, 0, FPDF_ANNOT);
  const auto* buffer = static_cast<const std::uint8_t*>(pdf->FPDFBitmap_GetBuffer(bitmap->get()));
  const int stride = pdf->FPDFBitmap_GetStride(bitmap->get());
  if (!buffer) return std::unexpected(std::string("PDFium could not render the page"));
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* in = buffer + static_cast<std::ptrdiff_t>(row) * stride;
    std::uint8_t* out = rgb.data() + static_cast<std::size_t>(row) * width * 3;
    for (int col = 0; col < width; ++col) {
      // BGRx becomes RGB: the bytes 0, 128, 255, x come out as 255, 128, 0.
      out[col * 3] = in[col * 4 + 2];
      out[col * 3 + 1] = in[col * 4 + 1];
      out[col * 3 + 2] = in[col * 4];
    }
  }
  return rgb;
}

void paint_marks(std::vector<std::uint8_t>& rgb, int width, int height, const pdf::PageViewTransform& t, double k,
                 const MarkBoxes& boxes, BoxColour colour) {
  // Each box is filled solid in the pixels themselves, so nothing under it reaches the encoder.
  // `k` is pixels per point of the displayed page.
  for (const MarkBox& box : boxes) {
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool first = true;
    for (auto [x, y] : {std::pair{box.x0, box.y0}, {box.x1, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}}) {
      const double vx = (t.origin[0] + x * t.x_axis[0] + y * t.y_axis[0]) * k;
      const double vy = (t.origin[1] + x * t.x_axis[1] + y * t.y_axis[1]) * k;
      // The first corner sets the limits; starting from the zeros would stretch every box to the
      // page's origin.
      min_x = first ? vx : std::min(min_x, vx);
      max_x = first ? vx : std::max(max_x, vx);
      min_y = first ? vy : std::min(min_y, vy);
      max_y = first ? vy : std::max(max_y, vy);
      first = false;
    }
    // Rounded outwards with one pixel more, so edge smoothing is covered too: 100.4 to 150.2
    // paints columns 99 to 151. The clamps keep the writes inside the buffer, and a box wholly off
    // the page gives an empty range.
    const int col0 = static_cast<int>(std::max(std::floor(min_x) - 1, 0.0));
    const int col1 = static_cast<int>(std::min(std::ceil(max_x) + 1, static_cast<double>(width)));
    const int row0 = static_cast<int>(std::max(std::floor(min_y) - 1, 0.0));
    const int row1 = static_cast<int>(std::min(std::ceil(max_y) + 1, static_cast<double>(height)));
    for (int row = row0; row < row1; ++row)
      for (int col = col0; col < col1; ++col) {
        std::uint8_t* px = rgb.data() + (static_cast<std::size_t>(row) * width + col) * 3;
        px[0] = colour.r;
        px[1] = colour.g;
        px[2] = colour.b;
      }
  }
}

// Page space from view space: the inverse of the display transform.
pdf::Matrix view_to_page(const pdf::PageViewTransform& t) {
  const double a = t.x_axis[0], b = t.x_axis[1], c = t.y_axis[0], d = t.y_axis[1];
  const double e = t.origin[0], f = t.origin[1];
  // The two axes must not be parallel, or this is zero and the divisions below fail.
  const double det = a * d - b * c;
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  // The shift is the origin sent through the inverse and negated. For an unturned page 842 high,
  // with origin (0, 842) and y axis (0, -1), the inverse is the same flip: view y 0 becomes page y
  // 842.
  return {ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
}

// Every object and annotation goes but the app's own markups, which the
// markup store writes again on save.
void empty_page(const pdfium::Pdfium& pdf, FPDF_PAGE page, const std::vector<std::uint32_t>& keep) {
  while (pdf->FPDFPage_CountObjects(page) > 0) {
    FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page, 0);
    // Index 0 is taken each time because the list closes up. An object that cannot be removed ends
    // the loop, which would otherwise never finish.
    if (!object || !pdf->FPDFPage_RemoveObject(page, object)) break;
    // A removed object no longer belongs to the page, so it must be freed here.
    pdf->FPDFPageObj_Destroy(object);
  }
  // Runs backwards because each removal shifts the later annotations down; the indexes still to be
  // compared with `keep` stay right.
  for (int i = pdf->FPDFPage_GetAnnotCount(page) - 1; i >= 0; --i)
    if (std::find(keep.begin(), keep.end(), static_cast<std::uint32_t>(i)) == keep.end())
      pdf->FPDFPage_RemoveAnnot(page, i);
}

}  // namespace

double page_picture_dpi(const pdfium::Pdfium& pdf, FPDF_PAGE page) {
  double dpi = kPictureStartDpi;
  for (int i = 0, n = pdf->FPDFPage_CountObjects(page); i < n; ++i) {
    FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page, i);
    if (!object || pdf->FPDFPageObj_GetType(object) != kObjectImage) continue;
    FPDF_IMAGEOBJ_METADATA meta{};
    if (!pdf->FPDFImageObj_GetImageMetadata(object, page, &meta)) continue;
    const pdf::Matrix m = pdf::object_matrix(pdf, object);
    // The length of the image's width edge, which holds for turned images too: a = 0, b = 144 is 2
    // inches, so 600 pixels across make 300 dpi.
    const double inches = std::sqrt(m.a * m.a + m.b * m.b) / 72;
    // Written as a negation so that a NaN is skipped as well.
    if (!(inches > kSmallestPlacedInches)) continue;
    const double own = meta.width / inches;
    if (own > dpi) dpi = own;  // a NaN changes nothing
  }
  return std::min(dpi, kPictureMaxDpi);
}

std::pair<int, int> page_picture_size(float width, float height, double dpi) {
  double scale = dpi / 72;
  const double longer = std::max(width, height) * scale;
  // Shrinks the scale so that the longer side lands on the limit.
  if (longer > kPictureMaxSide) scale *= kPictureMaxSide / longer;
  const int w = std::max(kPictureMinWidth, static_cast<int>(std::lround(width * scale)));
  // Height follows the final width, not the scale, so the proportions survive the rounding and the
  // minimum width, and paint_marks can use one factor for both directions. Where no limit applies,
  // 595 by 842 at 144 dpi gives 1190 by 1684. The tiny floor avoids dividing by zero.
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * w / std::max(width, 1e-6f))));
  return {w, h};
}

PageOutcome redact_page_as_picture(pdf::DocumentRecord& doc, std::uint32_t uid, pdfium::Page page,
                                   const std::vector<int>& to_delete, const std::vector<std::uint32_t>& keep,
                                   MarkBoxes boxes, std::uint64_t marks, BoxColour colour) {
  const pdfium::Pdfium& pdf = doc.pdf;
  auto entry = std::find_if(doc.pages.begin(), doc.pages.end(), [&](const pdf::PageEntry& p) { return p.uid == uid; });
  if (entry == doc.pages.end()) return std::string(pdf::kPageNotFound);
  const float page_w = entry->w, page_h = entry->h;
  // Must come before the drawing, which would otherwise put the marked annotations into the
  // picture.
  remove_marked_annots(pdf, page.get(), to_delete, keep, boxes);

  const auto [width, height] = page_picture_size(page_w, page_h, page_picture_dpi(pdf, page.get()));
  auto rgb = render_rgb(pdf, page.get(), width, height);
  if (!rgb) return rgb.error();
  auto transform = pdf::page_view_transform(doc, page.get());
  if (!transform) return transform.error();
  paint_marks(*rgb, width, height, *transform, width / static_cast<double>(page_w), boxes, colour);
  auto jpeg = encode_rgb_jpeg(*rgb, width, height, kPictureJpegQuality);
  if (!jpeg) return jpeg.error();

  empty_page(pdf, page.get(), keep);
  FPDF_PAGEOBJECT image = pdf->FPDFPageObj_NewImageObj(doc.handle());
  if (!image) return std::string("PDFium could not create the page picture");
  // `source` only borrows the JPEG, so both must outlive the load call below.
  ByteSource source{&*jpeg};
  FPDF_FILEACCESS access{static_cast<unsigned long>(jpeg->size()), &ByteSource::get_block, &source};
  FPDF_PAGE pages[1] = {page.get()};
  if (!pdf->FPDFImageObj_LoadJpegFileInline(pages, 1, image, &access)) {
    // Until it is inserted, the image belongs to this function and not to the page.
    pdf->FPDFPageObj_Destroy(image);
    return std::string("PDFium could not load the page picture");
  }
  // The unit square onto the displayed page, first row at the top, then
  // back into page space.
  const pdf::Matrix shown{page_w, 0, 0, -static_cast<double>(page_h), 0, page_h};
  // `shown` applies first. On an unturned 595 by 842 page the image's corner (0, 0) goes to (0,
  // 842) in the view and back to (0, 0) on the page, so the result is a plain scaling by 595 and
  // 842.
  const pdf::Matrix m = pdf::followed_by(shown, view_to_page(*transform));
  const FS_MATRIX placed{static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
                         static_cast<float>(m.d), static_cast<float>(m.e), static_cast<float>(m.f)};
  pdf->FPDFPageObj_SetMatrix(image, &placed);
  pdf->FPDFPage_InsertObject(page.get(), image);
  // Writes the changed object list into the page's content stream; without it a save would not
  // carry the picture.
  pdf->FPDFPage_GenerateContent(page.get());
  page.reset();
  pdf::refresh_page_sizes(doc, {uid});
  return PageRedaction{std::move(boxes), marks, false};
}

}  // namespace velmo::doc::redact
