/*
 * Guesses where a flat page could take form fields, and lists the fields a page already has. For
 * the guess, find_page_fields gathers characters and path bounds into PageMarks, page_candidates
 * turns those into rectangles by size and nearby ink, without_overlaps thins them, and
 * sort_by_band puts them in reading order. The listing goes through PDFium's form environment
 * instead, which must be told of the page before its widgets are queried and again before it
 * closes. The job functions apply this to an open document, and the JSON functions shape the
 * results.
 */
#include "velmo/doc/field_detect.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "velmo/doc/pdfium_routines.h"
#include "velmo/pdf/json_float.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/utf8.h"

namespace velmo::doc {

namespace {

using Box = std::array<float, 4>;  // left, bottom, right, top

struct UnderscoreRun {
  Box box{};
  float font_size = 0;
  int count = 0;
};

// What the page shows, reduced to boxes: ink holds visible characters other than underscores, and
// paths holds the bounds of path objects. Ink decides whether a box is empty and how tall a field
// above a line may be.
struct PageMarks {
  std::vector<Box> ink;
  std::vector<UnderscoreRun> runs;  // only those of 3 or more
  std::vector<Box> paths;
};

// A reversed box has area 0, so the intersection of two boxes that do not meet counts as no
// overlap.
float area(const Box& b) { return std::max(0.0f, b[2] - b[0]) * std::max(0.0f, b[3] - b[1]); }

// A character belongs to the box that holds its centre, so a glyph that merely pokes over the
// border does not make a box count as filled.
bool ink_inside(const std::vector<Box>& ink, const Box& box) {
  return std::any_of(ink.begin(), ink.end(), [&](const Box& i) {
    const float cx = (i[0] + i[2]) / 2, cy = (i[1] + i[3]) / 2;
    return box[0] < cx && cx < box[2] && box[1] < cy && cy < box[3];
  });
}

// Walks the characters in text order, growing one underscore run at a time; any other character
// ends the run, even a space. If the text page can't be loaded, marks is left as it was.
void read_characters(const pdfium::Pdfium& pdf, FPDF_PAGE page, PageMarks& marks) {
  auto text = pdfium::load_text_page(pdf, page);
  if (!text) return;
  std::optional<UnderscoreRun> run;
  bool previous_underscore = false;
  Box previous{};
  const auto end_run = [&] {
    if (run && run->count >= 3) marks.runs.push_back(*run);
    run.reset();
  };
  const int count = pdf->FPDFText_CountChars(text->get());
  for (int i = 0; i < count; ++i) {
    unsigned code = pdf->FPDFText_GetUnicode(text->get(), i);
    // Surrogates and values beyond Unicode are not valid characters, so they are treated as a
    // space: they end a run and add no ink.
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = ' ';
    double l = 0, r = 0, b = 0, t = 0;
    const bool has_box = pdf->FPDFText_GetCharBox(text->get(), i, &l, &r, &b, &t) != 0;
    const Box box{float(l), float(b), float(r), float(t)};
    if (code == '_' && has_box) {
      // An underscore joins the run if it starts less than 2 units after the previous one ends and
      // its bottom is within 2 of the run's. After one ending at 100, a start at 101.5 joins and a
      // start at 102 opens a new run.
      if (run && previous_underscore && box[0] - previous[2] < 2 && std::fabs(run->box[1] - box[1]) < 2) {
        run->box[3] = std::max(run->box[3], box[3]);
        run->box[1] = std::min(run->box[1], box[1]);
        run->box[2] = box[2];
        ++run->count;
      } else {
        end_run();
        run = UnderscoreRun{box, float(pdf->FPDFText_GetFontSize(text->get(), i)), 1};
      }
      previous_underscore = true;
      previous = box;
      continue;
    }
    end_run();
    previous_underscore = false;
    if (has_box && !text::is_unicode_white_space(char32_t(code)) && box[2] > box[0]) marks.ink.push_back(box);
  }
  end_run();
}

// Looks at the page's own objects only; paths nested inside a form object are not visited.
void read_paths(const pdfium::Pdfium& pdf, FPDF_PAGE page, PageMarks& marks) {
  const int count = pdf->FPDFPage_CountObjects(page);
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page, i);
    if (!object || pdf->FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_PATH) continue;
    float l = 0, b = 0, r = 0, t = 0;
    if (pdf->FPDFPageObj_GetBounds(object, &l, &b, &r, &t)) marks.paths.push_back({l, b, r, t});
  }
}

bool has_widget(const pdfium::Pdfium& pdf, FPDF_PAGE page) {
  const int count = pdf->FPDFPage_GetAnnotCount(page);
  for (int k = 0; k < count; ++k) {
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, k));
    if (annot && pdf->FPDFAnnot_GetSubtype(annot.get()) == FPDF_ANNOT_WIDGET) return true;
  }
  return false;
}

// The top of a field that sits on a line from `left` to `right` at `base`:
// printed text above the line lowers it.
float top_above(const std::vector<Box>& ink, float left, float right, float base, float top) {
  // Ink counts when it overlaps the line sideways and its bottom lies between half a unit below
  // the base and the current top. Text resting on the line gives base - 1, which the callers'
  // minimum height of 8 then rejects.
  for (const Box& i : ink)
    if (i[2] > left && right > i[0] && base - 0.5f <= i[1] && i[1] < top) top = i[1] - 1;
  return top;
}

// Candidates come out as boxes first, then ruled lines, then underscore runs. The order matters
// because without_overlaps keeps the earlier of two that collide.
std::vector<Candidate> page_candidates(const PageMarks& marks, float page_area) {
  std::vector<Candidate> out;
  std::vector<Box> rules;
  for (const Box& p : marks.paths) {
    const float w = p[2] - p[0], h = p[3] - p[1];
    // Leaves out page frames and backgrounds: on a 595 × 842 page the limit is about 150,297
    // square units, so a 500 × 700 border is skipped.
    if (area(p) > 0.3f * page_area) continue;
    const bool empty = !ink_inside(marks.ink, p);
    // Nearly square and empty makes a tick box. The inset of 1 keeps the field off the border: a
    // 12 × 12 box at (100, 500) gives [101, 501, 111, 511].
    if (6 <= w && w <= 20 && std::fabs(w - h) <= 2 && empty) {
      out.push_back({{p[0] + 1, p[1] + 1, p[2] - 1, p[3] - 1}, true, false});
      continue;
    }
    // A larger empty box becomes a text field, multiline when the drawn box is taller than 34: 200
    // × 40 gives a multiline field of 197 × 38.
    if (w >= 24 && 10 <= h && h <= 120 && empty) {
      out.push_back({{p[0] + 1.5f, p[1] + 1, p[2] - 1.5f, p[3] - 1}, false, h > 34});
      continue;
    }
    if (w >= 36 && h <= 2) rules.push_back(p);
  }
  for (const Box& rule : rules) {
    // A field may rise 16 above the rule. With the rule's top at 300, text starting at 312 leaves
    // 11 units and a field, while text starting at 306 leaves 5 and none.
    const float top = top_above(marks.ink, rule[0], rule[2], rule[3], rule[3] + 16);
    if (top - rule[3] >= 8) out.push_back({{rule[0], rule[3] + 0.5f, rule[2], top}, false, false});
  }
  for (const UnderscoreRun& run : marks.runs) {
    const float bottom = run.box[1];
    // The height follows the font within limits: size 12 gives 15, size 8 gives 10 and is raised
    // to 12, size 20 gives 25 and is cut to 22.
    const float start = bottom + std::clamp(run.font_size * 1.25f, 12.0f, 22.0f);
    const float top = top_above(marks.ink, run.box[0], run.box[2], bottom, start);
    if (top - bottom >= 8) out.push_back({{run.box[0], bottom + 0.5f, run.box[2], top}, false, false});
  }
  return out;
}

// Drops a candidate that shares at least 40% of the smaller area with one already kept. Measuring
// against the smaller means a tick box lying inside a large field still counts as a collision.
std::vector<Candidate> without_overlaps(const std::vector<Candidate>& candidates) {
  std::vector<Candidate> kept;
  for (const Candidate& c : candidates) {
    const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const Candidate& k) {
      const Box inter{std::max(c.rect[0], k.rect[0]), std::max(c.rect[1], k.rect[1]), std::min(c.rect[2], k.rect[2]),
                      std::min(c.rect[3], k.rect[3])};
      return area(inter) >= 0.4f * std::min(area(c.rect), area(k.rect));
    });
    if (!overlaps) kept.push_back(c);
  }
  return kept;
}

// The numbers are PDFium's form field types. list_page_fields compares the words "radio" and
// "checkbox", so a change here must be made there too.
std::string field_kind(int type) {
  switch (type) {
    case 1: return "button";
    case 2: return "checkbox";
    case 3: return "radio";
    case 4: return "combo";
    case 5: return "list";
    case 6: return "text";
    case 7: return "signature";
    default: return "unknown";
  }
}

}  // namespace

// Tops of 702 and 700 both round to band 117 and are ordered by left edge; 697 falls in band 116
// and comes later. Comparing band numbers instead of distances keeps the order transitive, as
// stable_sort requires. Left and top must not be NaN, which is why find_page_fields filters them
// first.
void sort_by_band(std::vector<Candidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    const double band_a = std::round(a.rect[3] / 6.0), band_b = std::round(b.rect[3] / 6.0);
    if (band_a != band_b) return band_a > band_b;
    return a.rect[0] < b.rect[0];
  });
}

std::vector<edit::FoundField> find_page_fields(const pdfium::Pdfium& pdf, FPDF_PAGE page, std::uint32_t uid) {
  std::vector<edit::FoundField> out;
  // The tests for width, height and "above" work in unturned page space, so they would misread a
  // page shown on its side.
  if (pdf->FPDFPage_GetRotation(page) != 0) return out;
  PageMarks marks;
  read_characters(pdf, page, marks);
  read_paths(pdf, page, marks);
  if (has_widget(pdf, page)) return out;
  const float page_area = pdf->FPDF_GetPageWidthF(page) * pdf->FPDF_GetPageHeightF(page);
  std::vector<Candidate> found = without_overlaps(page_candidates(marks, page_area));
  // A candidate with a side that is not a number has no place in the order.
  std::erase_if(found, [](const Candidate& c) { return !std::isfinite(c.rect[0]) || !std::isfinite(c.rect[3]); });
  sort_by_band(found);
  for (const Candidate& c : found) out.push_back({uid, c.rect, c.check, c.multiline});
  return out;
}

// One page that fails to load fails the whole job, and the places found on earlier pages are
// dropped.
std::expected<std::vector<edit::FoundField>, std::string> find_fields_job(pdf::EngineDoc& doc) {
  const pdfium::Pdfium& pdf = doc.pdf;
  std::vector<edit::FoundField> out;
  for (std::size_t index = 0; index < doc.pages.size(); ++index) {
    auto page = pdfium::load_page(pdf, doc.handle(), static_cast<int>(index));
    if (!page) return std::unexpected(page.error());
    std::ranges::move(find_page_fields(pdf, page->get(), doc.pages[index].uid), std::back_inserter(out));
  }
  return out;
}

namespace {

bool has_widgets(const pdfium::Pdfium& pdf, FPDF_PAGE page) {
  const int count = pdf->FPDFPage_GetAnnotCount(page);
  for (int k = 0; k < count; ++k) {
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, k));
    if (annot && pdf->FPDFAnnot_GetSubtype(annot.get()) == FPDF_ANNOT_WIDGET) return true;
  }
  return false;
}

}  // namespace

std::vector<FieldInfo> list_page_fields(const pdfium::Pdfium& pdf, FPDF_FORMHANDLE form, FPDF_PAGE page,
                                        const PageViewTransform& view) {
  // Taking the page into the form environment makes an object for every
  // annotation on it, which on a page of thousands of comments costs far more
  // than the few fields there may be; a page without fields skips it.
  if (!has_widgets(pdf, page)) return {};
  // Must come before the field queries below, and is paired with FORM_OnBeforeClosePage after the
  // loop, when each annotation handle has already been released.
  pdf->FORM_OnAfterLoadPage(page, form);
  std::vector<FieldInfo> out;
  const int count = pdf->FPDFPage_GetAnnotCount(page);
  for (int k = 0; k < count; ++k) {
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, k));
    if (!annot || pdf->FPDFAnnot_GetSubtype(annot.get()) != FPDF_ANNOT_WIDGET) continue;
    FPDF_ANNOTATION w = annot.get();
    const auto text_of = [&](auto getter) {
      return pdfium::get_text([&](FPDF_WCHAR* buffer, unsigned long length) { return (pdf.api().*getter)(form, w, buffer, length); });
    };
    FieldInfo info;
    // The position among all annotations of the page, not among its fields, so that it can be
    // handed back to FPDFPage_GetAnnot.
    info.index = static_cast<std::uint32_t>(k);
    info.name = text_of(&pdfium::PdfiumApi::FPDFAnnot_GetFormFieldName);
    info.label = text_of(&pdfium::PdfiumApi::FPDFAnnot_GetFormFieldAlternateName);
    info.kind = field_kind(pdf->FPDFAnnot_GetFormFieldType(form, w));
    FS_RECTF r{};
    pdf->FPDFAnnot_GetRect(w, &r);
    // The corners may be stored in either order, so they are sorted before being turned into
    // display coordinates.
    info.rect = display_rect(view, std::min(r.left, r.right), std::min(r.top, r.bottom),
                             std::max(r.left, r.right), std::max(r.top, r.bottom));
    info.value = text_of(&pdfium::PdfiumApi::FPDFAnnot_GetFormFieldValue);
    info.checked = pdf->FPDFAnnot_IsChecked(form, w) != 0;
    // PDFium answers -1 for a field without options, and the loop then does not run.
    const int options = pdf->FPDFAnnot_GetOptionCount(form, w);
    for (int i = 0; i < options; ++i) {
      info.options.push_back(pdfium::get_text([&](FPDF_WCHAR* buffer, unsigned long length) {
        return pdf->FPDFAnnot_GetOptionLabel(form, w, i, buffer, length);
      }));
      if (pdf->FPDFAnnot_IsOptionSelected(form, w, i)) info.selected.push_back(static_cast<std::uint32_t>(i));
    }
    const int flags = pdf->FPDFAnnot_GetFormFieldFlags(form, w);
    // Bits of the PDF field flags: 1 is read only, 2 required, 4096 multiline. A value of 4098
    // means required and multiline.
    info.read_only = flags & 1;
    info.required = flags & 2;
    info.multiline = flags & 4096;
    info.export_value = text_of(&pdfium::PdfiumApi::FPDFAnnot_GetFormFieldExportValue);
    out.push_back(std::move(info));
  }
  pdf->FORM_OnBeforeClosePage(page, form);
  // A button whose export value equals the field's value is on, even if PDFium said otherwise.
  // This pass only ever sets the mark. Empty export values are left out, or a field with no value
  // would look checked.
  for (FieldInfo& info : out)
    if ((info.kind == "radio" || info.kind == "checkbox") && !info.export_value.empty() &&
        info.export_value == info.value)
      info.checked = true;
  return out;
}

std::expected<std::vector<FieldInfo>, std::string> list_fields_job(pdf::EngineDoc& doc, std::uint32_t uid) {
  FPDF_FORMHANDLE form = doc.form_handle();
  // A document without a form is a normal case and gives an empty list, not an error.
  if (!form) return std::vector<FieldInfo>{};
  auto view = load_page_view(doc, uid);
  if (!view) return std::unexpected(view.error());
  return list_page_fields(doc.pdf, form, view->page.get(), view->view);
}

nlohmann::ordered_json found_field_json(const edit::FoundField& field) {
  nlohmann::ordered_json rect = nlohmann::ordered_json::array();
  for (float v : field.rect) rect.push_back(pdf::json_float(v));
  return {{"uid", field.uid}, {"rect", rect}, {"check", field.check}, {"multiline", field.multiline}};
}

// The keys readOnly and export differ from the member names; selected holds indexes into options.
nlohmann::ordered_json field_info_json(const FieldInfo& info) {
  nlohmann::ordered_json rect = nlohmann::ordered_json::array();
  for (float v : info.rect) rect.push_back(pdf::json_float(v));
  return {{"index", info.index},     {"name", info.name},         {"label", info.label},
          {"kind", info.kind},       {"rect", rect},              {"value", info.value},
          {"checked", info.checked}, {"options", info.options},   {"selected", info.selected},
          {"readOnly", info.read_only}, {"required", info.required}, {"multiline", info.multiline},
          {"export", info.export_value}};
}

}  // namespace velmo::doc
