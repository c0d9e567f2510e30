/*
 * Puts stamp annotations on pages through PDFium and later hides, moves or fades them. Creation
 * draws first and only then writes the name, author, date and description, and that name is the
 * key by which later calls find the annotation again. Failures travel as error strings, and the
 * stamp tables in EngineDoc change only once the annotation has been placed or found. Annotation
 * and page handles are closed before the page is refreshed.
 */
#include "velmo/doc/stamps.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "velmo/doc/annot_spec_json.h"
#include "velmo/doc/pdfium_routines.h"
#include "velmo/doc/stamp_drawing.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/utf8.h"

namespace velmo::doc {

namespace {

using pdfium::Pdfium;

// The annotation of a picture stamp carries this marker alone; add_stamp_annots keeps the picture
// itself in doc.stamps.pictures.
constexpr const char* kImageSpecKey = R"({"kind":"image"})";

std::optional<PageBox> annot_rect(const Pdfium& pdf, FPDF_ANNOTATION annot) {
  FS_RECTF rect{};
  if (!pdf->FPDFAnnot_GetRect(annot, &rect)) return std::nullopt;
  // FS_RECTF declares top before bottom, so the fields are copied by name into PageBox's left,
  // bottom, right, top.
  return PageBox{rect.left, rect.bottom, rect.right, rect.top};
}

// Each kind draws into the annotation just created on `view`'s page.
struct Drawing {
  StampTarget target;
  FPDF_FONT font;  // text stamps only

  // std::visit picks the overload by the alternative the spec holds, so a new kind in AnnotSpec
  // needs its own overload here before the visit compiles.
  std::expected<void, std::string> operator()(const edit::RedactMark& mark) const {
    return draw_redact_mark(target, mark);
  }
  std::expected<void, std::string> operator()(const edit::TextStamp& stamp) const {
    return draw_text_stamp(target, font, stamp);
  }
  std::expected<void, std::string> operator()(const edit::ImageStamp& stamp) const {
    return draw_image_stamp(target, stamp);
  }
};

}  // namespace

std::expected<void, std::string> place_stamp_annot(pdf::DocumentRecord& doc, std::uint32_t uid, const std::string& id,
                                                   const edit::AnnotSpec& spec, const char* spec_key) {
  const Pdfium& pdf = doc.pdf;
  FPDF_FONT font = nullptr;
  // The font comes before the page and the annotation, so a font that fails to load returns with
  // nothing to undo.
  if (const auto* text = std::get_if<edit::TextStamp>(&spec)) {
    auto loaded = load_text_font(doc, text->text);
    if (!loaded) return std::unexpected(loaded.error());
    font = *loaded;
  }
  auto view = load_page_view(doc, uid);
  if (!view) return std::unexpected(view.error());
  const bool redact = std::holds_alternative<edit::RedactMark>(spec);
  // Redaction marks become highlight annotations, text and pictures stamp annotations.
  auto annot = pdfium::adopt<pdfium::Annotation>(
      pdf, pdf->FPDFPage_CreateAnnot(view->page.get(), redact ? FPDF_ANNOT_HIGHLIGHT : FPDF_ANNOT_STAMP));
  if (!annot) return std::unexpected(std::string("PDFium could not create the annotation"));

  auto drawn = std::visit(Drawing{{pdf, doc.handle(), view->view, annot.get()}, font}, spec);
  if (!drawn) {
    // Nothing of a stamp that could not be drawn stays on the page.
    const int index = pdf->FPDFPage_GetAnnotIndex(view->page.get(), annot.get());
    // The index had to be read while the handle was open; removal goes by index, so the handle is
    // closed first.
    annot.reset();
    if (index >= 0) pdf->FPDFPage_RemoveAnnot(view->page.get(), index);
    return std::unexpected(drawn.error());
  }
  // NM is the name that strip_named_annots compares with the stamp tables when a document is
  // written.
  set_annot_string(pdf, annot.get(), "NM", id);
  set_annot_string(pdf, annot.get(), "T", doc.annotation_author);
  set_annot_string(pdf, annot.get(), "M", pdf_date_now());
  const bool image = std::holds_alternative<edit::ImageStamp>(spec);
  set_annot_string(pdf, annot.get(), spec_key, image ? std::string(kImageSpecKey) : ser_annot_spec(spec));
  // Without the print flag viewers leave the annotation off paper. This sets the whole flag word,
  // so a new stamp starts out visible.
  pdf->FPDFAnnot_SetFlags(annot.get(), FPDF_ANNOT_FLAG_PRINT);
  // The annotation belongs to the page, so it is closed first, and both are closed before the
  // refresh.
  annot.reset();
  view->page.reset();
  pdf::refresh_page_sizes(doc, {uid});
  return {};
}

std::expected<void, std::string> add_stamp_annots(pdf::EngineDoc& doc, std::uint32_t uid, const std::string& id,
                                                  const edit::AnnotSpec& spec, const char* spec_key) {
  if (auto placed = place_stamp_annot(doc, uid, id, spec, spec_key); !placed) return placed;
  if (const auto* picture = std::get_if<edit::ImageStamp>(&spec)) {
    doc.stamps.pictures[id] = picture->png;
    // Only these two exact labels make a picture a signature that strip_named_annots can turn into
    // page content; a "Tick" stays an annotation.
    if (picture->label == "Signature" || picture->label == "Initials") doc.stamps.signature_pictures[id] = picture->png;
  }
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
  // Clears the hidden bit and sets it again if asked, which keeps the other flags: a printable
  // stamp goes from 4 to 6 when hidden and back to 4 when shown.
  pdf->FPDFAnnot_SetFlags(found->annot.get(), (flags & ~FPDF_ANNOT_FLAG_HIDDEN) | (hidden ? FPDF_ANNOT_FLAG_HIDDEN : 0));
  found.reset();
  page->reset();
  // This set, not the annotation's flag, decides which stamps strip_named_annots removes, so the
  // two must change together.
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
  if (rect) set_annot_rect(pdf, annot, *rect);
  if (opacity) {
    // The opacity is rounded to a byte before it is stored, so text and drawing agree: 0.5 becomes
    // 128, and 128 / 255 is written as "0.502".
    const std::uint8_t a = alpha_byte(*opacity);
    set_annot_string(pdf, annot, "ZkAlpha", fmt::format("{:.3f}", a / 255.0));
    const int count = pdf->FPDFAnnot_GetObjectCount(annot);
    for (int i = 0; i < count; ++i) {
      FPDF_PAGEOBJECT object = pdf->FPDFAnnot_GetObject(annot, i);
      if (!object) continue;
      unsigned r = 255, g = 255, b = 255, fill_alpha = 0;
      // An object without a readable fill colour gets white, so that the new alpha still has a
      // colour to go with.
      if (!pdf->FPDFPageObj_GetFillColor(object, &r, &g, &b, &fill_alpha)) r = g = b = 255;
      pdf->FPDFPageObj_SetFillColor(object, r, g, b, a);
      unsigned sr = 0, sg = 0, sb = 0, stroke_alpha = 0;
      // A stroke with alpha 0 is left alone, or an outline that was invisible would appear.
      if (pdf->FPDFPageObj_GetStrokeColor(object, &sr, &sg, &sb, &stroke_alpha) && stroke_alpha != 0)
        pdf->FPDFPageObj_SetStrokeColor(object, sr, sg, sb, a);
      // PDFium writes the changed object back into the annotation's appearance only on this call.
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
    // The old values are read in a scope of their own, so these handles are closed before
    // update_stamp loads the page again.
    auto view = load_page_view(doc, uid);
    if (!view) return std::unexpected(view.error());
    auto found = find_annot_by_name(doc.pdf, view->page.get(), id);
    if (!found) return std::unexpected(std::string(kStampGone));
    if (change.rect) previous.rect = annot_rect(doc.pdf, found->annot.get()).value_or(PageBox{});
    if (change.opacity) previous.opacity = stamp_alpha(doc.pdf, found->annot.get());
  }
  if (auto updated = update_stamp(doc, uid, id, change.rect, change.opacity); !updated)
    return std::unexpected(updated.error());
  // update_stamp does not refresh the page itself, so it happens here, after its handles are
  // closed.
  pdf::refresh_page_sizes(doc, {uid});
  return previous;
}

float stamp_alpha(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  const std::string stored = annot_string(pdf, annot, "ZkAlpha");
  const std::string_view trimmed = text::trim_unicode_white_space(stored);
  double value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  // The whole trimmed text must be a number: "0.502" counts, "0.5x" falls through to the objects.
  // NaN is refused because clamp would let it pass.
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
  // The counter keeps two stamps made within the same millisecond apart.
  return fmt::format("zk-{}-{}", millis, doc.next_page_uid++);
}

}  // namespace velmo::doc
