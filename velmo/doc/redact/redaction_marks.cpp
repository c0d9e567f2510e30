/*
 * Finds the redaction marks among a document's annotations and turns them into view-space records
 * and JSON. redaction_marks_job goes through the pages in order, passes over the app's own
 * markups, hidden annotations and those is_redact_annot rejects, and collects id, rectangles and
 * label for the rest. The private spec text matters twice: it decides whether a highlight is a
 * mark, and where the label is read from. A page that fails to load or has no transform ends the
 * whole listing with that error, and marks found so far are dropped.
 */
#include "velmo/doc/redact/redaction_marks.h"

#include <algorithm>
#include <string_view>

#include "velmo/edit_records/annot_spec.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/json_float.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/base/json/read.h"
#include "velmo/text/utf8.h"

namespace velmo::doc::redact {

namespace {

// Compared byte for byte, without parsing, so a spec written with a space after the colon does not
// match. The closing quote keeps longer kinds that merely start with the same word from matching.
constexpr std::string_view kRedactSpecStart = R"({"kind":"redact")";

bool is_redact_spec(const std::string& spec) {
  return spec.size() >= kRedactSpecStart.size() && spec.starts_with(kRedactSpecStart);
}

// Rotation can swap or mirror corners, so all four are mapped and their extent taken. The last two
// values are width and height, not a second corner: on an unrotated page 842 high, the box (10,
// 20) to (110, 40) becomes [10, 802, 100, 20].
std::array<float, 4> view_rect(const pdf::PageViewTransform& t, const MarkBox& box) {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool first = true;
  for (auto [x, y] : {std::pair{box.x0, box.y0}, {box.x1, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}}) {
    const float vx = t.origin[0] + x * t.x_axis[0] + y * t.y_axis[0];
    const float vy = t.origin[1] + x * t.x_axis[1] + y * t.y_axis[1];
    if (first || vx < min_x) min_x = vx;
    if (first || vy < min_y) min_y = vy;
    if (first || vx > max_x) max_x = vx;
    if (first || vy > max_y) max_y = vy;
    first = false;
  }
  return {min_x, min_y, max_x - min_x, max_y - min_y};
}

nlohmann::ordered_json rect_json(const std::array<float, 4>& rect) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (float v : rect) out.push_back(pdf::json_float(v));
  return out;
}

}  // namespace

std::string annot_string(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const char* key) {
  return pdfium::get_text([&](FPDF_WCHAR* buffer, unsigned long size) {
    return pdf->FPDFAnnot_GetStringValue(annot, key, buffer, size);
  });
}

std::string annot_spec_text(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  std::string spec = annot_string(pdf, annot, "ZkSpec");
  // The second key is read only when the first is absent or empty; the two are never merged.
  if (spec.empty()) spec = annot_string(pdf, annot, "OstraneSpec");
  return spec;
}

bool is_redact_annot(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  const int subtype = pdf->FPDFAnnot_GetSubtype(annot);
  // A Redact annotation counts whatever its spec says; only a highlight needs the matching spec.
  if (subtype == kAnnotRedact) return true;
  return subtype == kAnnotHighlight && is_redact_spec(annot_spec_text(pdf, annot));
}

// Taking the minimum and maximum of the four points makes their order irrelevant, and a slanted
// quadrilateral yields its upright bounding box. Unreadable quadrilaterals are skipped, and if
// none is left the Rect stands in. The result is empty when that cannot be read either.
MarkBoxes list_annot_rects(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  MarkBoxes boxes;
  const std::size_t quads = pdf->FPDFAnnot_CountAttachmentPoints(annot);
  for (std::size_t i = 0; i < quads; ++i) {
    FS_QUADPOINTSF q{};
    if (!pdf->FPDFAnnot_GetAttachmentPoints(annot, i, &q)) continue;
    boxes.push_back({std::min({q.x1, q.x2, q.x3, q.x4}), std::min({q.y1, q.y2, q.y3, q.y4}),
                     std::max({q.x1, q.x2, q.x3, q.x4}), std::max({q.y1, q.y2, q.y3, q.y4})});
  }
  if (boxes.empty()) {
    FS_RECTF r{};
    if (pdf->FPDFAnnot_GetRect(annot, &r)) boxes.push_back(MarkBox::from_corners(r.left, r.bottom, r.right, r.top));
  }
  return boxes;
}

std::string read_redact_spec(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  const std::string spec = annot_spec_text(pdf, annot);
  // Once the spec starts as a redact spec it alone supplies the label: if it cannot be read or has
  // no label, the answer is empty and OverlayText is not consulted.
  if (is_redact_spec(spec)) {
    auto read = json::read_text<edit::AnnotSpec>(spec);
    if (!read) return {};
    const auto* mark = std::get_if<edit::RedactMark>(&*read);
    if (!mark || !mark->label) return {};
    return std::string(text::trim_unicode_white_space(*mark->label));
  }
  return std::string(text::trim_unicode_white_space(annot_string(pdf, annot, "OverlayText")));
}

std::vector<std::uint32_t> markup_annots_of(const pdf::EngineDoc& doc, std::size_t index) {
  // No lists at all, or an index past their end, means the page has no markups.
  if (!doc.markup_lists || index >= doc.markup_lists->size()) return {};
  return (*doc.markup_lists)[index];
}

std::expected<std::vector<RedactionMark>, std::string> redaction_marks_job(pdf::EngineDoc& doc) {
  const pdfium::Pdfium& pdf = doc.pdf;
  std::vector<RedactionMark> marks;
  for (std::size_t index = 0; index < doc.pages.size(); ++index) {
    auto page = pdfium::load_page(pdf, doc.handle(), static_cast<int>(index));
    if (!page) return std::unexpected(page.error());
    auto transform = pdf::page_view_transform(doc, page->get());
    if (!transform) return std::unexpected(transform.error());
    const std::vector<std::uint32_t> markups = markup_annots_of(doc, index);
    const int count = pdf->FPDFPage_GetAnnotCount(page->get());
    // `i` has to count every annotation on the page, skipped ones included, since the markup list
    // and the "#" ids both refer to that position.
    for (int i = 0; i < count; ++i) {
      auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page->get(), i));
      if (!annot) continue;
      if (std::find(markups.begin(), markups.end(), static_cast<std::uint32_t>(i)) != markups.end()) continue;
      if ((pdf->FPDFAnnot_GetFlags(annot.get()) & kAnnotFlagHidden) || !is_redact_annot(pdf, annot.get())) continue;
      RedactionMark mark;
      mark.uid = doc.pages[index].uid;
      mark.page = static_cast<std::uint32_t>(index);
      mark.id = annot_string(pdf, annot.get(), "NM");
      // The position is per page, so "#0" can turn up on several pages and identifies a mark only
      // together with the page's uid.
      if (mark.id.empty()) mark.id = "#" + std::to_string(i);
      FS_RECTF r{};
      // If the Rect cannot be read, rect stays all zeros and the mark is still listed.
      if (pdf->FPDFAnnot_GetRect(annot.get(), &r))
        mark.rect = view_rect(*transform, MarkBox::from_corners(r.left, r.bottom, r.right, r.top));
      for (const MarkBox& box : list_annot_rects(pdf, annot.get())) mark.rects.push_back(view_rect(*transform, box));
      mark.label = read_redact_spec(pdf, annot.get());
      marks.push_back(std::move(mark));
    }
  }
  return marks;
}

nlohmann::ordered_json redaction_mark_json(const RedactionMark& mark) {
  // An ordered object keeps the keys in the order they are set here, which the listing test
  // compares as text.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["uid"] = mark.uid;
  out["page"] = mark.page;
  out["id"] = mark.id;
  out["rect"] = rect_json(mark.rect);
  nlohmann::ordered_json rects = nlohmann::ordered_json::array();
  for (const auto& r : mark.rects) rects.push_back(rect_json(r));
  out["rects"] = std::move(rects);
  // An empty label, including one that was only white space before trimming, leaves the key out
  // altogether.
  if (!mark.label.empty()) out["label"] = mark.label;
  return out;
}

}  // namespace velmo::doc::redact
