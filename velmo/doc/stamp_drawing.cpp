/*
 * Converts display coordinates to page space and writes a stamp's rectangle, appearance and
 * strings into an annotation the caller supplies. The redaction mark builds its appearance as
 * content-stream text, while text and image stamps build PDFium page objects and hand them over to
 * the annotation. The box helpers serve these drawing functions, which set the annotation's
 * rectangle before its appearance.
 */
#include "velmo/doc/stamp_drawing.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/utf8.h"

namespace velmo::doc {

namespace {

// Fixed notation matters because PDF numbers allow no exponent.
std::string two_decimals(double v) { return fmt::format("{:.2f}", v); }

}  // namespace

std::uint8_t alpha_byte(float opacity) {
  // NaN counts as opaque. An opacity of 0.5 gives 127.5, rounded to 128.
  const float clamped = std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f);
  return static_cast<std::uint8_t>(std::lround(clamped * 255.0));
}

bool set_annot_rect(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const PageBox& box) {
  // FS_RECTF runs left, top, right, bottom, so the box's second and fourth values change places.
  FS_RECTF rect{box[0], box[3], box[2], box[1]};
  return pdf->FPDFAnnot_SetRect(annot, &rect) != 0;
}

PageBox grown(PageBox box, float by) { return {box[0] - by, box[1] - by, box[2] + by, box[3] + by}; }

PageBox united(const PageBox& a, const PageBox& b) {
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}

PageBox page_box_of(const PageViewTransform& view, const edit::Rect& rect) {
  const auto [x, y, w, h] = rect;
  const std::array<Point, 4> corners{to_page(view, x, y), to_page(view, x + w, y), to_page(view, x, y + h),
                                     to_page(view, x + w, y + h)};
  // Seeded with a real corner, since a zero box would stretch the union to the page origin. All
  // four corners count because a turned view changes which one is lowest or leftmost.
  PageBox box{float(corners[0].x), float(corners[0].y), float(corners[0].x), float(corners[0].y)};
  for (const Point& p : corners) box = united(box, {float(p.x), float(p.y), float(p.x), float(p.y)});
  return box;
}

std::expected<void, std::string> draw_redact_mark(const StampTarget& target, const edit::RedactMark& mark) {
  const pdfium::Pdfium& pdf = target.pdf;
  // Without this, the box read after the loop could be empty.
  if (mark.rects.empty()) return std::unexpected(std::string("nothing to mark"));
  // A label of white space alone counts as none and leaves Contents unset.
  const std::string label(mark.label ? text::trim_unicode_white_space(*mark.label) : std::string_view());
  if (!label.empty()) set_annot_string(pdf, target.annot, "Contents", label);
  std::optional<PageBox> all;
  // The stroke colour is 196, 48, 43 divided by 255, matching the annotation colour set below. The
  // line is 1 point wide, dashed 3 on and 2 off, and q is closed by the final Q.
  std::string stream = "q 0.769 0.188 0.169 RG 1 w [3 2] 0 d ";
  for (const edit::Rect& r : mark.rects) {
    const auto [x, y, w, h] = r;
    const Point tl = to_page(target.view, x, y), tr = to_page(target.view, x + w, y);
    const Point bl = to_page(target.view, x, y + h), br = to_page(target.view, x + w, y + h);
    // Corners go in as displayed: top left, top right, bottom left, bottom right.
    FS_QUADPOINTSF quad{float(tl.x), float(tl.y), float(tr.x), float(tr.y),
                        float(bl.x), float(bl.y), float(br.x), float(br.y)};
    pdf->FPDFAnnot_AppendAttachmentPoints(target.annot, &quad);
    const PageBox box = page_box_of(target.view, r);
    all = all ? united(*all, box) : box;
    // The re operator takes a corner and a size, so a box of 100, 680, 150, 700 becomes "100.00
    // 680.00 50.00 20.00 re S".
    stream += fmt::format("{} {} {} {} re S ", two_decimals(box[0]), two_decimals(box[1]),
                          two_decimals(box[2] - box[0]), two_decimals(box[3] - box[1]));
  }
  stream += "Q";
  // Half of the 1-point stroke lies outside the boxes; the margin keeps it from being cut off.
  set_annot_rect(pdf, target.annot, grown(*all, 1));
  pdf->FPDFAnnot_SetColor(target.annot, FPDFANNOT_COLORTYPE_Color, 196, 48, 43, 255);
  set_annot_string(pdf, target.annot, "Subj", "Redaction");
  pdfium::WideString content(stream);
  pdf->FPDFAnnot_SetAP(target.annot, FPDF_ANNOT_APPEARANCEMODE_NORMAL, content.get());
  return {};
}

std::expected<TextLines, std::string> text_line_objects(const StampTarget& target, FPDF_FONT font,
                                                        const edit::TextStamp& stamp) {
  const pdfium::Pdfium& pdf = target.pdf;
  const Point right = to_page_vector(target.view, 1, 0);
  // Display y runs downwards, so up is -1. These two vectors turn the text to read upright even on
  // a rotated page.
  const Point up = to_page_vector(target.view, 0, -1);
  const std::uint8_t alpha = alpha_byte(stamp.opacity);
  TextLines lines;
  std::size_t start = 0;
  for (int line = 0; start <= stamp.text.size(); ++line) {
    std::size_t end = stamp.text.find('\n', start);
    if (end == std::string::npos) end = stamp.text.size();
    const std::string_view text = std::string_view(stamp.text).substr(start, end - start);
    start = end + 1;
    if (text.empty()) continue;  // an empty line keeps its place
    auto object =
        pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_CreateTextObj(target.document, font, stamp.size));
    if (!object) return std::unexpected(std::string("PDFium could not create text"));
    pdfium::WideString wide(text);
    pdf->FPDFText_SetText(object.get(), wide.get());
    pdf->FPDFPageObj_SetFillColor(object.get(), stamp.color[0], stamp.color[1], stamp.color[2], alpha);
    const Point base = to_page(target.view, stamp.x, stamp.y + 0.93 * stamp.size + line * 1.2 * stamp.size);
    pdf->FPDFPageObj_Transform(object.get(), right.x, right.y, up.x, up.y, base.x, base.y);
    float l = 0, b = 0, r = 0, t = 0;
    // Measured after the transform, so the bounds are in page space.
    if (pdf->FPDFPageObj_GetBounds(object.get(), &l, &b, &r, &t))
      lines.bounds = lines.bounds ? united(*lines.bounds, {l, b, r, t}) : PageBox{l, b, r, t};
    lines.objects.push_back(std::move(object));
  }
  return lines;
}

std::expected<void, std::string> append_objects(const StampTarget& target, std::vector<pdfium::PageObject>& objects,
                                                const char* refusal) {
  for (auto& object : objects) {
    // On a refusal the vector still owns this object and those after it, while earlier ones stay
    // in the annotation.
    if (!target.pdf->FPDFAnnot_AppendObject(target.annot, object.get())) return std::unexpected(std::string(refusal));
    (void)object.release();  // the annotation owns it now
  }
  return {};
}

std::expected<void, std::string> draw_text_stamp(const StampTarget& target, FPDF_FONT font,
                                                 const edit::TextStamp& stamp) {
  auto lines = text_line_objects(target, font, stamp);
  if (!lines) return std::unexpected(lines.error());
  // Text with only empty lines has no bounds, so a square of one font size stands in: a corner at
  // 100, 700 with size 12 gives 100, 688, 112, 700.
  if (!lines->bounds) {
    const Point corner = to_page(target.view, stamp.x, stamp.y);
    lines->bounds = PageBox{float(corner.x), float(corner.y - stamp.size), float(corner.x + stamp.size),
                            float(corner.y)};
  }
  set_annot_rect(target.pdf, target.annot, grown(*lines->bounds, 1));
  if (auto appended = append_objects(target, lines->objects, "PDFium could not create text"); !appended)
    return appended;
  set_annot_string(target.pdf, target.annot, "Contents", stamp.text);
  return {};
}

std::expected<void, std::string> draw_image_stamp(const StampTarget& target, const edit::ImageStamp& stamp,
                                                  const PictureTexts& texts) {
  const pdfium::Pdfium& pdf = target.pdf;
  auto object = picture_object(pdf, target.document, stamp.png, target.view, stamp.rect, texts);
  if (!object) return std::unexpected(object.error());
  // The fill alpha carries the picture's opacity, and 0.5 gives 128. Nearly opaque values and NaN
  // skip the call.
  if (stamp.opacity < 0.999f)
    pdf->FPDFPageObj_SetFillColor(object->get(), 255, 255, 255,
                                  static_cast<unsigned>(std::lround(std::max(stamp.opacity, 0.0f) * 255.0)));
  set_annot_rect(pdf, target.annot, page_box_of(target.view, stamp.rect));
  if (!pdf->FPDFAnnot_AppendObject(target.annot, object->get())) return std::unexpected(std::string(texts.not_placed));
  (void)object->release();
  set_annot_string(pdf, target.annot, "Contents", stamp.label);
  return {};
}

}  // namespace velmo::doc
