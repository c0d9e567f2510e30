/*
 * Reads stamps back from a page's annotations, using the JSON description stored in each
 * annotation to tell its kind. list_stamps_job summarises the visible text and image stamps, and
 * stamp_spec_job rebuilds one stamp found by name. For text and image stamps the position comes
 * from the annotation's present rectangle, not from the description. Picture bytes are not read
 * from the page but from doc.stamps.pictures, keyed by the annotation's name.
 */
#include "velmo/doc/stamp_list.h"

#include "velmo/doc/annot_spec_json.h"
#include "velmo/doc/pdfium_routines.h"
#include "velmo/doc/stamps.h"
#include "velmo/pdf/json_float.h"

namespace velmo::doc {

namespace {

// Matched as raw text, so whatever writes the description must put "kind" first and without
// spaces.
constexpr std::string_view kImagePrefix = R"({"kind":"image")";
constexpr std::string_view kTextPrefix = R"({"kind":"text")";

std::string description_of(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  std::string text = annot_string(pdf, annot, "ZkSpec");
  // The second key is read only when the first is absent or empty.
  if (text.empty()) text = annot_string(pdf, annot, "OstraneSpec");
  return text;
}

std::array<float, 4> annot_display_rect(const pdfium::Pdfium& pdf, const PageViewTransform& view, FPDF_ANNOTATION annot) {
  FS_RECTF r{};
  pdf->FPDFAnnot_GetRect(annot, &r);
  return display_rect(view, r.left, r.bottom, r.right, r.top);
}

}  // namespace

std::expected<std::vector<StampInfo>, std::string> list_stamps_job(pdf::EngineDoc& doc, std::uint32_t uid) {
  const pdfium::Pdfium& pdf = doc.pdf;
  auto view = load_page_view(doc, uid);
  if (!view) return std::unexpected(view.error());
  std::vector<StampInfo> out;
  const int count = pdf->FPDFPage_GetAnnotCount(view->page.get());
  for (int k = 0; k < count; ++k) {
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(view->page.get(), k));
    if (!annot) continue;
    const std::string description = description_of(pdf, annot.get());
    const std::string id = annot_string(pdf, annot.get(), "NM");
    const int flags = pdf->FPDFAnnot_GetFlags(annot.get());
    std::string kind;
    // Redaction marks and annotations without a matching description end here.
    if (description.starts_with(kImagePrefix)) kind = "image";
    else if (description.starts_with(kTextPrefix)) kind = "text";
    else continue;
    // A stamp may be hidden by its flag or by the document's own set. One without a name is left
    // out too, since stamp_spec_job finds stamps by name.
    if ((flags & FPDF_ANNOT_FLAG_HIDDEN) || id.empty() || doc.stamps.hidden.contains(id)) continue;
    // The values follow the field order of StampInfo. Only pictures are resizable.
    out.push_back({id, kind, annot_string(pdf, annot.get(), "Contents"), annot_display_rect(pdf, view->view, annot.get()),
                   stamp_alpha(pdf, annot.get()), annot_string(pdf, annot.get(), "T"),
                   annot_string(pdf, annot.get(), "M"), kind == "image"});
  }
  return out;
}

std::expected<std::optional<edit::AnnotSpec>, std::string> stamp_spec_job(pdf::EngineDoc& doc, std::uint32_t uid,
                                                                          const std::string& id) {
  const pdfium::Pdfium& pdf = doc.pdf;
  std::string description, contents;
  std::array<float, 4> rect{};
  {
    // The page and annotation handles close with this block; only copied values leave it.
    auto view = load_page_view(doc, uid);
    if (!view) return std::unexpected(view.error());
    auto found = find_annot_by_name(pdf, view->page.get(), id);
    if (!found) return std::unexpected(std::string(kStampGone));
    description = description_of(pdf, found->annot.get());
    rect = annot_display_rect(pdf, view->view, found->annot.get());
    contents = annot_string(pdf, found->annot.get(), "Contents");
  }
  auto spec = de_annot_spec(description);
  edit::ImageStamp picture;
  if (!spec) {
    // An image description that cannot be parsed still yields a stamp, built from the rectangle
    // with opacity 1 and a label filled in below. Other unreadable descriptions give none.
    if (!description.starts_with(kImagePrefix)) return std::nullopt;
    picture = edit::ImageStamp{rect, "", "", 1.0f};
  } else if (auto* text = std::get_if<edit::TextStamp>(&*spec)) {
    // Takes off the one-point margin draw_text_stamp adds round the text bounds: a rectangle at
    // 99, 99 gives 100, 100.
    text->x = rect[0] + 1;
    text->y = rect[1] + 1;
    return spec;
  } else if (std::holds_alternative<edit::RedactMark>(*spec)) {
    // A redaction mark is returned as described, with its rectangles unchanged.
    return spec;
  } else {
    picture = std::get<edit::ImageStamp>(*spec);
    picture.rect = rect;
  }
  const auto stored = doc.stamps.pictures.find(id);
  // No stored bytes means no value rather than an error, which the stamp_spec command answers as
  // null.
  if (stored == doc.stamps.pictures.end()) return std::nullopt;
  picture.png = stored->second;
  // The annotation was read above; its Contents is the picture's label.
  if (picture.label.empty()) picture.label = contents;
  return edit::AnnotSpec{std::move(picture)};
}

// The ordered type keeps the keys in the order written here.
nlohmann::ordered_json stamp_info_json(const StampInfo& info) {
  nlohmann::ordered_json rect = nlohmann::ordered_json::array();
  for (float v : info.rect) rect.push_back(pdf::json_float(v));
  return {{"id", info.id},         {"kind", info.kind},     {"label", info.label},
          {"rect", rect},          {"opacity", pdf::json_float(info.opacity)},
          {"author", info.author}, {"modified", info.modified}, {"resizable", info.resizable}};
}

}  // namespace velmo::doc
