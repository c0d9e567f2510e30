/*
 * Turns a page's PDFium annotations into plain records and writes those records as JSON.
 * list_page_annots filters the page's annotation array and describe fills one record for each that
 * is left, converting boxes from PDF space to the page as displayed. Values that PDFium will not
 * give are taken from an AnnotValues, addressed by the annotation's index in the page's array.
 * annot_list_json needs only the finished records, not the document.
 */
#include "ostrane/doc/annot_list.h"

#include <algorithm>
#include <cmath>

#include "ostrane/doc/annot_values.h"
#include "ostrane/text/page_view.h"
#include "velmo/markup/json_out.h"
#include "velmo/doc/redact/redaction_marks.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace ostrane::doc {
namespace {

using velmo::pdfium::Pdfium;

constexpr const char* kSpecKey = "OstraneSpec";
// Matched as a text prefix, not parsed as JSON: "kind" has to be the first key and be written
// without spaces, or the highlight is listed as an ordinary one.
constexpr std::string_view kRedactSpecStart = R"({"kind":"redact")";

std::string string_value(const Pdfium& pdf, FPDF_ANNOTATION annot, const char* key) {
  return velmo::doc::redact::annot_string(pdf, annot, key);
}

// The same for keys most annotations lack: asking whether the key is there
// is one look-up, where reading it is two calls and two conversions.
std::string value_if_there(const Pdfium& pdf, FPDF_ANNOTATION annot, const char* key) {
  return pdf->FPDFAnnot_HasKey(annot, key) ? string_value(pdf, annot, key) : std::string();
}

// A mark is either a real Redact annotation or a highlight whose spec says so; the subtype alone
// does not tell.
bool is_redaction_mark(int subtype, const std::string& spec) {
  if (subtype == FPDF_ANNOT_REDACT) return true;
  return subtype == FPDF_ANNOT_HIGHLIGHT && spec.size() > 15 && spec.starts_with(kRedactSpecStart);
}

// CA clamped to 0..1; 1 when absent or not a number.
float clamped_ca(const Pdfium& pdf, FPDF_ANNOTATION annot) {
  float ca = 1;
  // NaN has to be caught here because std::clamp would pass it through: its comparisons are all
  // false for NaN.
  if (!pdf->FPDFAnnot_GetNumberValue(annot, "CA", &ca) || std::isnan(ca)) return 1;
  return std::clamp(ca, 0.0f, 1.0f);
}

// A stamp shows through its drawing's fill; every other annotation through CA.
float opacity_of(const Pdfium& pdf, FPDF_ANNOTATION annot, int subtype) {
  // The first object whose fill colour can be read decides: an alpha of 51 gives 0.2. A stamp with
  // no such object counts as opaque, and its CA is not looked at.
  if (subtype == FPDF_ANNOT_STAMP) {
    const int objects = pdf->FPDFAnnot_GetObjectCount(annot);
    for (int i = 0; i < objects; ++i) {
      unsigned r = 0, g = 0, b = 0, a = 0;
      FPDF_PAGEOBJECT object = pdf->FPDFAnnot_GetObject(annot, i);
      if (object && pdf->FPDFPageObj_GetFillColor(object, &r, &g, &b, &a)) return static_cast<float>(a) / 255.0f;
    }
    return 1;
  }
  return clamped_ca(pdf, annot);
}

// The alpha of a colour: CA clamped before it is scaled, so a CA above 1 is
// opaque rather than wrapped around.
std::uint8_t color_alpha(const Pdfium& pdf, FPDF_ANNOTATION annot) {
  // The cast drops the fraction, so a CA of 0.25 gives 63.75 and then 63.
  return static_cast<std::uint8_t>(clamped_ca(pdf, annot) * 255.f);
}

// PDFium answers black for an annotation without a C entry; that one has none.
// It also refuses to read C once the annotation has an appearance stream (most
// files' annotations), so C is then read from a copy of the page.
std::optional<Rgba> color_of(const Pdfium& pdf, FPDF_ANNOTATION annot, int index, AnnotValues& values) {
  if (!pdf->FPDFAnnot_HasKey(annot, "C")) return std::nullopt;
  unsigned r = 0, g = 0, b = 0, a = 0;
  std::optional<Rgba> color;
  if (pdf->FPDFAnnot_GetColor(annot, FPDFANNOT_COLORTYPE_Color, &r, &g, &b, &a))
    color = Rgba{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 0};
  else
    color = values.color(index);
  // Alpha is set last for both sources, so it comes from CA whichever way the colour was read. The
  // alpha that PDFium put in `a` is not used.
  if (color) (*color)[3] = color_alpha(pdf, annot);
  return color;
}

// A Redact annotation's quadrilaterals, which PDFium reads for the text
// markup kinds only; a mark without any is its rectangle.
velmo::doc::redact::MarkBoxes mark_boxes(const Pdfium& pdf, FPDF_ANNOTATION annot, int subtype, int index,
                                         AnnotValues& values) {
  // Highlights that act as marks skip this branch, since PDFium can read their quadrilaterals
  // itself. An empty result here falls through to the same call.
  if (subtype == FPDF_ANNOT_REDACT && pdf->FPDFAnnot_HasKey(annot, "QuadPoints")) {
    auto boxes = values.quads(index);
    if (!boxes.empty()) return boxes;
  }
  return velmo::doc::redact::list_annot_rects(pdf, annot);
}

bool kind_is(const std::string& kind, std::initializer_list<std::string_view> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The caller must already have dropped the subtypes that annot_kind gives no word for, because the
// result is dereferenced unchecked below. `index` has to be the position in the page's own array,
// as both the fallback id and `values` depend on it.
AnnotInfo describe(const Pdfium& pdf, FPDF_ANNOTATION annot, int subtype, int index, std::string name,
                   const velmo::pdf::PageViewTransform& view, AnnotValues& values) {
  AnnotInfo info;
  // Presence of the key is what counts, so an annotation with an empty spec is still ours although
  // the JSON then leaves the spec out.
  info.ours = pdf->FPDFAnnot_HasKey(annot, kSpecKey);
  if (info.ours) info.spec = string_value(pdf, annot, kSpecKey);
  // Needs the spec read just above; without it a highlight would never be taken for a mark.
  const bool mark = is_redaction_mark(subtype, info.spec);
  info.id = name.empty() ? "#" + std::to_string(index) : std::move(name);
  info.kind = mark ? "redact" : *annot_kind(subtype);
  FS_RECTF r{};
  // On an unturned page 842 points tall, a Rect of [100 700 200 800] becomes 100, 42, 100, 100:
  // left, distance from the top, width, height. If PDFium gives no rectangle, the box stays all
  // zero.
  if (pdf->FPDFAnnot_GetRect(annot, &r)) info.rect = text::view_box(view, r.left, r.bottom, r.right, r.top);
  info.color = color_of(pdf, annot, index, values);
  info.opacity = opacity_of(pdf, annot, subtype);
  info.contents = value_if_there(pdf, annot, "Contents");
  info.author = string_value(pdf, annot, "T");
  info.modified = string_value(pdf, annot, "M");
  // Tests the kind word and not the subtype, so a highlight listed as "redact" is neither movable
  // nor resizable.
  info.movable = kind_is(info.kind, {"note", "freeText", "ink", "stamp", "square", "circle"});
  info.resizable = kind_is(info.kind, {"stamp", "square", "circle"});
  if (mark) {
    for (const auto& box : mark_boxes(pdf, annot, subtype, index, values))
      info.quads.push_back(text::view_box(view, box.x0, box.y0, box.x1, box.y1));
    info.label = velmo::doc::redact::read_redact_spec(pdf, annot);
  }
  info.status = value_if_there(pdf, annot, "QzStatus");
  info.replies = value_if_there(pdf, annot, "QzReplies");
  return info;
}

void put_box(velmo::markup::JsonOut& out, const text::ViewBox& box) {
  out.begin_array();
  // Written as a float, so 0.1f comes out as 0.1 and not with the extra digits it would have as a
  // double.
  for (float v : box) out.value_f32(v);
  out.end_array();
}

// The keys keep this order, and the tests compare the text exactly, so moving a line here changes
// the expected output.
void put_annot(velmo::markup::JsonOut& out, const AnnotInfo& a) {
  out.begin_object();
  out.key("id").value(a.id);
  out.key("kind").value(a.kind);
  out.key("rect");
  put_box(out, a.rect);
  out.key("color");
  if (a.color) {
    out.begin_array();
    for (std::uint8_t channel : *a.color) out.value(channel);
    out.end_array();
  } else {
    // A missing colour is an explicit null, unlike the optional keys further down, which are
    // dropped when empty.
    out.null();
  }
  out.key("opacity").value_f32(a.opacity);
  out.key("contents").value(a.contents);
  out.key("author").value(a.author);
  out.key("modified").value(a.modified);
  out.key("ours").value(a.ours);
  out.key("movable").value(a.movable);
  out.key("resizable").value(a.resizable);
  if (!a.quads.empty()) {
    out.key("quads").begin_array();
    for (const auto& q : a.quads) put_box(out, q);
    out.end_array();
  }
  if (!a.label.empty()) out.key("label").value(a.label);
  if (!a.spec.empty()) out.key("spec").value(a.spec);
  if (!a.status.empty()) out.key("status").value(a.status);
  if (!a.replies.empty()) out.key("replies").value(a.replies);
  out.end_object();
}

}  // namespace

// The nullopt answers also serve as the filter in list_page_annots, so giving one of those
// subtypes a word makes it appear in the list.
std::optional<std::string> annot_kind(int subtype) {
  switch (subtype) {
    case FPDF_ANNOT_UNKNOWN:
    case FPDF_ANNOT_LINK:
    case FPDF_ANNOT_POPUP:
    case FPDF_ANNOT_WIDGET:
    case FPDF_ANNOT_XFAWIDGET: return std::nullopt;
    case FPDF_ANNOT_TEXT: return "note";
    case FPDF_ANNOT_FREETEXT: return "freeText";
    case FPDF_ANNOT_LINE: return "line";
    case FPDF_ANNOT_SQUARE: return "square";
    case FPDF_ANNOT_CIRCLE: return "circle";
    case FPDF_ANNOT_POLYGON: return "polygon";
    case FPDF_ANNOT_POLYLINE: return "polyline";
    case FPDF_ANNOT_HIGHLIGHT: return "highlight";
    case FPDF_ANNOT_UNDERLINE: return "underline";
    case FPDF_ANNOT_SQUIGGLY: return "squiggly";
    case FPDF_ANNOT_STRIKEOUT: return "strikeout";
    case FPDF_ANNOT_STAMP: return "stamp";
    case FPDF_ANNOT_CARET: return "caret";
    case FPDF_ANNOT_INK: return "ink";
    case FPDF_ANNOT_FILEATTACHMENT: return "attachment";
    case FPDF_ANNOT_SOUND: return "sound";
    case FPDF_ANNOT_REDACT: return "redact";
    // A subtype without a word of its own is still listed instead of being dropped.
    default: return "other";
  }
}

std::expected<std::vector<AnnotInfo>, std::string> list_page_annots(const Pdfium& pdf, FPDF_DOCUMENT document,
                                                                    text::PageUids pages, std::uint32_t uid,
                                                                    const std::set<std::string>& hidden_ids) {
  auto page = text::load_page_by_uid(pdf, document, pages, uid);
  if (!page) return std::unexpected(page.error());
  std::vector<AnnotInfo> out;
  // One AnnotValues serves the whole page.
  AnnotValues values(pdf, document, page->index);
  const int count = pdf->FPDFPage_GetAnnotCount(page->page.get());
  for (int i = 0; i < count; ++i) {
    auto annot = velmo::pdfium::adopt<velmo::pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page->page.get(), i));
    // An entry PDFium cannot open is skipped, but it still uses up its index, so the ids of later
    // annotations do not shift.
    if (!annot) continue;
    const int subtype = pdf->FPDFAnnot_GetSubtype(annot.get());
    if (!annot_kind(subtype) || (pdf->FPDFAnnot_GetFlags(annot.get()) & FPDF_ANNOT_FLAG_HIDDEN)) continue;
    std::string name = string_value(pdf, annot.get(), "NM");
    // Only a real NM is compared: an entry such as "#3" in `hidden_ids` hides nothing.
    if (!name.empty() && hidden_ids.contains(name)) continue;
    out.push_back(describe(pdf, annot.get(), subtype, i, std::move(name), page->view, values));
  }
  return out;
}

std::string annot_list_json(const std::vector<AnnotInfo>& annots) {
  std::string text;
  {
    // The writer lives in its own block so that it is destroyed before `text` is returned;
    // anything it does on destruction still reaches the string.
    velmo::markup::JsonOut out(text);
    // About what one record takes, so that a page of thousands grows once.
    out.reserve(annots.size() * 240 + 2);
    out.begin_array();
    for (const AnnotInfo& a : annots) put_annot(out, a);
    out.end_array();
  }
  return text;
}

}  // namespace ostrane::doc
