#include "velmo/doc/stamps.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "velmo/doc/annot_spec_json.h"
#include "velmo/doc/pdfium_routines.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/utf8.h"

namespace velmo::doc {

namespace {

using pdfium::Pdfium;

constexpr const char* kImageSpecKey = R"({"kind":"image"})";

std::uint8_t alpha_byte(float opacity) {
  const float clamped = std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f);
  return static_cast<std::uint8_t>(std::lround(clamped * 255.0));
}

bool set_rect(const Pdfium& pdf, FPDF_ANNOTATION annot, const PageBox& box) {
  FS_RECTF rect{box[0], box[3], box[2], box[1]};
  return pdf->FPDFAnnot_SetRect(annot, &rect) != 0;
}

std::optional<PageBox> annot_rect(const Pdfium& pdf, FPDF_ANNOTATION annot) {
  FS_RECTF rect{};
  if (!pdf->FPDFAnnot_GetRect(annot, &rect)) return std::nullopt;
  return PageBox{rect.left, rect.bottom, rect.right, rect.top};
}

PageBox grown(PageBox box, float by) { return {box[0] - by, box[1] - by, box[2] + by, box[3] + by}; }

// The page-space bounding box of a display rectangle's four corners.
PageBox page_box_of(const PageViewTransform& view, const edit::Rect& rect) {
  const auto [x, y, w, h] = rect;
  const std::array<Point, 4> corners{to_page(view, x, y), to_page(view, x + w, y), to_page(view, x, y + h),
                                     to_page(view, x + w, y + h)};
  PageBox box{float(corners[0].x), float(corners[0].y), float(corners[0].x), float(corners[0].y)};
  for (const Point& p : corners) {
    box[0] = std::min(box[0], float(p.x));
    box[1] = std::min(box[1], float(p.y));
    box[2] = std::max(box[2], float(p.x));
    box[3] = std::max(box[3], float(p.y));
  }
  return box;
}

std::string two_decimals(double v) { return fmt::format("{:.2f}", v); }

// Each kind draws into the annotation just created on `view`'s page.
struct Drawing {
  const EngineDoc& doc;
  PageView& view;
  FPDF_ANNOTATION annot;
  FPDF_FONT font;  // text stamps only

  const Pdfium& pdf() const { return doc.pdf; }

  std::expected<void, std::string> operator()(const edit::RedactMark& mark) const {
    if (mark.rects.empty()) return std::unexpected(std::string("nothing to mark"));
    const std::string label(mark.label ? text::trim_unicode_white_space(*mark.label) : std::string_view());
    if (!label.empty()) set_annot_string(pdf(), annot, "Contents", label);
    std::optional<PageBox> all;
    std::string stream = "q 0.769 0.188 0.169 RG 1 w [3 2] 0 d ";
    for (const edit::Rect& r : mark.rects) {
      const auto [x, y, w, h] = r;
      const Point tl = to_page(view.view, x, y), tr = to_page(view.view, x + w, y);
      const Point bl = to_page(view.view, x, y + h), br = to_page(view.view, x + w, y + h);
      FS_QUADPOINTSF quad{float(tl.x), float(tl.y), float(tr.x), float(tr.y),
                          float(bl.x), float(bl.y), float(br.x), float(br.y)};
      pdf()->FPDFAnnot_AppendAttachmentPoints(annot, &quad);
      const PageBox box = page_box_of(view.view, r);
      all = all ? PageBox{std::min((*all)[0], box[0]), std::min((*all)[1], box[1]), std::max((*all)[2], box[2]),
                          std::max((*all)[3], box[3])}
                : box;
      stream += fmt::format("{} {} {} {} re S ", two_decimals(box[0]), two_decimals(box[1]),
                            two_decimals(box[2] - box[0]), two_decimals(box[3] - box[1]));
    }
    stream += "Q";
    set_rect(pdf(), annot, grown(*all, 1));
    pdf()->FPDFAnnot_SetColor(annot, FPDFANNOT_COLORTYPE_Color, 196, 48, 43, 255);
    set_annot_string(pdf(), annot, "Subj", "Redaction");
    pdfium::WideString content(stream);
    pdf()->FPDFAnnot_SetAP(annot, FPDF_ANNOT_APPEARANCEMODE_NORMAL, content.get());
    return {};
  }

  std::expected<void, std::string> operator()(const edit::TextStamp& stamp) const {
    const Point right = to_page_vector(view.view, 1, 0);
    const Point up = to_page_vector(view.view, 0, -1);
    const std::uint8_t alpha = alpha_byte(stamp.opacity);
    std::vector<pdfium::PageObject> objects;
    std::optional<PageBox> bounds;
    std::size_t start = 0;
    for (int line = 0; start <= stamp.text.size(); ++line) {
      std::size_t end = stamp.text.find('\n', start);
      if (end == std::string::npos) end = stamp.text.size();
      const std::string_view text = std::string_view(stamp.text).substr(start, end - start);
      start = end + 1;
      if (text.empty()) continue;
      auto object = pdfium::adopt<pdfium::PageObject>(
          pdf(), pdf()->FPDFPageObj_CreateTextObj(doc.handle(), font, stamp.size));
      if (!object) return std::unexpected(std::string("PDFium could not create text"));
      pdfium::WideString wide(text);
      pdf()->FPDFText_SetText(object.get(), wide.get());
      pdf()->FPDFPageObj_SetFillColor(object.get(), stamp.color[0], stamp.color[1], stamp.color[2], alpha);
      const Point base = to_page(view.view, stamp.x, stamp.y + 0.93 * stamp.size + line * 1.2 * stamp.size);
      pdf()->FPDFPageObj_Transform(object.get(), right.x, right.y, up.x, up.y, base.x, base.y);
      float l = 0, b = 0, r = 0, t = 0;
      if (pdf()->FPDFPageObj_GetBounds(object.get(), &l, &b, &r, &t))
        bounds = bounds ? PageBox{std::min((*bounds)[0], l), std::min((*bounds)[1], b), std::max((*bounds)[2], r),
                                  std::max((*bounds)[3], t)}
                        : PageBox{l, b, r, t};
      objects.push_back(std::move(object));
    }
    if (!bounds) {
      const Point corner = to_page(view.view, stamp.x, stamp.y);
      bounds = PageBox{float(corner.x), float(corner.y - stamp.size), float(corner.x + stamp.size), float(corner.y)};
    }
    set_rect(pdf(), annot, grown(*bounds, 1));
    for (auto& object : objects) {
      if (!pdf()->FPDFAnnot_AppendObject(annot, object.get())) return std::unexpected(std::string("PDFium could not create text"));
      (void)object.release();  // the annotation owns it now
    }
    set_annot_string(pdf(), annot, "Contents", stamp.text);
    return {};
  }

  std::expected<void, std::string> operator()(const edit::ImageStamp& stamp) const {
    auto object = picture_object(pdf(), doc.handle(), stamp.png, view.view, stamp.rect);
    if (!object) return std::unexpected(object.error());
    if (stamp.opacity < 0.999f)
      pdf()->FPDFPageObj_SetFillColor(object->get(), 255, 255, 255,
                                      static_cast<unsigned>(std::lround(std::max(stamp.opacity, 0.0f) * 255.0)));
    set_rect(pdf(), annot, page_box_of(view.view, stamp.rect));
    if (!pdf()->FPDFAnnot_AppendObject(annot, object->get()))
      return std::unexpected(std::string("PDFium could not place the picture"));
    (void)object->release();
    set_annot_string(pdf(), annot, "Contents", stamp.label);
    return {};
  }
};

}  // namespace

std::expected<void, std::string> add_stamp_annots(pdf::EngineDoc& doc, std::uint32_t uid, const std::string& id,
                                                  const edit::AnnotSpec& spec) {
  const Pdfium& pdf = doc.pdf;
  FPDF_FONT font = nullptr;
  if (const auto* text = std::get_if<edit::TextStamp>(&spec)) {
    auto loaded = load_text_font(doc, text->text);
    if (!loaded) return std::unexpected(loaded.error());
    font = *loaded;
  }
  auto view = load_page_view(doc, uid);
  if (!view) return std::unexpected(view.error());
  const bool redact = std::holds_alternative<edit::RedactMark>(spec);
  auto annot = pdfium::adopt<pdfium::Annotation>(
      pdf, pdf->FPDFPage_CreateAnnot(view->page.get(), redact ? FPDF_ANNOT_HIGHLIGHT : FPDF_ANNOT_STAMP));
  if (!annot) return std::unexpected(std::string("PDFium could not create the annotation"));

  auto drawn = std::visit(Drawing{doc, *view, annot.get(), font}, spec);
  if (!drawn) {
    // Nothing of a stamp that could not be drawn stays on the page.
    const int index = pdf->FPDFPage_GetAnnotIndex(view->page.get(), annot.get());
    annot.reset();
    if (index >= 0) pdf->FPDFPage_RemoveAnnot(view->page.get(), index);
    return std::unexpected(drawn.error());
  }
  set_annot_string(pdf, annot.get(), "NM", id);
  set_annot_string(pdf, annot.get(), "T", doc.annotation_author);
  set_annot_string(pdf, annot.get(), "M", pdf_date_now());
  const bool image = std::holds_alternative<edit::ImageStamp>(spec);
  set_annot_string(pdf, annot.get(), "ZkSpec", image ? std::string(kImageSpecKey) : ser_annot_spec(spec));
  pdf->FPDFAnnot_SetFlags(annot.get(), FPDF_ANNOT_FLAG_PRINT);
  annot.reset();
  view->page.reset();

  if (const auto* picture = std::get_if<edit::ImageStamp>(&spec)) {
    doc.stamps.pictures[id] = picture->png;
    if (picture->label == "Signature" || picture->label == "Initials") doc.stamps.signature_pictures[id] = picture->png;
  }
  pdf::refresh_page_sizes(doc, {uid});
  return {};
}

std::expected<void, std::string> set_stamp_hidden(pdf::EngineDoc& doc, std::uint32_t uid, const std::string& id,
                                                  bool hidden) {
  const Pdfium& pdf = doc.pdf;
  auto index = page_index_of(doc, uid);
  if (!index) return std::unexpected(index.error());
  auto page = pdfium::load_page(pdf, doc.handle(), *index);
  if (!page) return std::unexpected(page.error());
  auto found = find_annot_by_name(pdf, page->get(), id);
  if (!found) return std::unexpected(std::string(kStampGone));
  const int flags = pdf->FPDFAnnot_GetFlags(found->annot.get());
  pdf->FPDFAnnot_SetFlags(found->annot.get(), (flags & ~FPDF_ANNOT_FLAG_HIDDEN) | (hidden ? FPDF_ANNOT_FLAG_HIDDEN : 0));
  found.reset();
  page->reset();
  if (hidden) doc.stamps.hidden.insert(id);
  else doc.stamps.hidden.erase(id);
  pdf::refresh_page_sizes(doc, {uid});
  return {};
}

std::expected<void, std::string> update_stamp(pdf::EngineDoc& doc, std::uint32_t uid, const std::string& id,
                                              const std::optional<PageBox>& rect, const std::optional<float>& opacity) {
  const Pdfium& pdf = doc.pdf;
  auto view = load_page_view(doc, uid);
  if (!view) return std::unexpected(view.error());
  auto found = find_annot_by_name(pdf, view->page.get(), id);
  if (!found) return std::unexpected(std::string(kStampGone));
  FPDF_ANNOTATION annot = found->annot.get();
  if (rect) set_rect(pdf, annot, *rect);
  if (opacity) {
    const std::uint8_t a = alpha_byte(*opacity);
    set_annot_string(pdf, annot, "ZkAlpha", fmt::format("{:.3f}", a / 255.0));
    const int count = pdf->FPDFAnnot_GetObjectCount(annot);
    for (int i = 0; i < count; ++i) {
      FPDF_PAGEOBJECT object = pdf->FPDFAnnot_GetObject(annot, i);
      if (!object) continue;
      unsigned r = 255, g = 255, b = 255, fill_alpha = 0;
      if (!pdf->FPDFPageObj_GetFillColor(object, &r, &g, &b, &fill_alpha)) r = g = b = 255;
      pdf->FPDFPageObj_SetFillColor(object, r, g, b, a);
      unsigned sr = 0, sg = 0, sb = 0, stroke_alpha = 0;
      if (pdf->FPDFPageObj_GetStrokeColor(object, &sr, &sg, &sb, &stroke_alpha) && stroke_alpha != 0)
        pdf->FPDFPageObj_SetStrokeColor(object, sr, sg, sb, a);
      pdf->FPDFAnnot_UpdateObject(annot, object);
    }
  }
  set_annot_string(pdf, annot, "M", pdf_date_now());
  return {};
}

std::expected<StampUpdate, std::string> apply_stamp_update(pdf::EngineDoc& doc, std::uint32_t uid,
                                                           const std::string& id, const StampUpdate& change) {
  StampUpdate previous;
  {
    auto view = load_page_view(doc, uid);
    if (!view) return std::unexpected(view.error());
    auto found = find_annot_by_name(doc.pdf, view->page.get(), id);
    if (!found) return std::unexpected(std::string(kStampGone));
    if (change.rect) previous.rect = annot_rect(doc.pdf, found->annot.get()).value_or(PageBox{});
    if (change.opacity) previous.opacity = stamp_alpha(doc.pdf, found->annot.get());
  }
  if (auto updated = update_stamp(doc, uid, id, change.rect, change.opacity); !updated)
    return std::unexpected(updated.error());
  pdf::refresh_page_sizes(doc, {uid});
  return previous;
}

float stamp_alpha(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  const std::string stored = annot_string(pdf, annot, "ZkAlpha");
  const std::string_view trimmed = text::trim_unicode_white_space(stored);
  double value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (!trimmed.empty() && error == std::errc() && end == trimmed.data() + trimmed.size() && !std::isnan(value))
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
  const int count = pdf->FPDFAnnot_GetObjectCount(annot);
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = pdf->FPDFAnnot_GetObject(annot, i);
    unsigned r = 0, g = 0, b = 0, a = 0;
    if (object && pdf->FPDFPageObj_GetFillColor(object, &r, &g, &b, &a)) return static_cast<float>(a) / 255.0f;
  }
  return 1.0f;
}

std::string new_stamp_id(pdf::EngineDoc& doc) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long millis = std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  return fmt::format("zk-{}-{}", millis, doc.next_page_uid++);
}

}  // namespace velmo::doc
