/*
 * Takes the marked content off one page and reports what went, or asks for a blunter run.
 * redact_page reads characters, object order and types first, because later steps destroy objects
 * and use their addresses only as keys. It then removes or resets marked text, lets walk_objects
 * handle paths, pictures and forms, and deletes annotations. Fates gathers what happened to each
 * top-level object and decides whether a stream edit is handed back or PDFium writes the page
 * anew. Last, the text is read back and compared with what should remain, so the expected text
 * must be built before anything changes.
 */
#include "velmo/doc/redact/page_redact.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "velmo/doc/redact/page_as_picture.h"
#include "velmo/doc/redact/path_cut.h"
#include "velmo/doc/redact/picture_redact.h"
#include "velmo/doc/redact/redaction_marks.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/page_walkers.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/utf8.h"

namespace velmo::doc::redact {

namespace {

// Type codes as FPDFPageObj_GetType returns them. Text has none here because walk_objects leaves
// text to the character pass.
constexpr int kObjectPath = 2;
constexpr int kObjectImage = 3;
constexpr int kObjectShading = 4;
constexpr int kObjectForm = 5;
constexpr int kFillWinding = 2;

// One character of the text page. The object pointer identifies its text object and may be null;
// once that object is destroyed, the pointer may still be compared but not passed to PDFium.
struct CharRecord {
  FPDF_PAGEOBJECT object = nullptr;
  double x = 0, y = 0;              // origin
  MarkBox box;
  std::optional<char32_t> code;     // none: not a Unicode scalar value
  bool marked = false;
  bool generated = false;           // a space PDFium put between words
};

// PDFium answers 0 when it has no Unicode value, so 0 counts as none, like lone surrogates: 0xD83D
// gives none, 0x1F600 passes.
std::optional<char32_t> scalar_value(unsigned int code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(code);
}

// A character without a code is not a space, so callers that skip spaces must test for the missing
// code as well.
bool is_space(const std::optional<char32_t>& code) { return code && text::is_unicode_white_space(*code); }

// The annotation indices are in ascending order and count from the page as loaded. They go stale
// once an annotation is removed.
struct PageMarks {
  std::vector<int> to_delete;
  MarkBoxes boxes;
  std::uint64_t applied = 0;
};

PageMarks collect_page_marks(const pdfium::Pdfium& pdf, FPDF_PAGE page, const std::vector<std::uint32_t>& markups) {
  PageMarks marks;
  const int count = pdf->FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    if (std::find(markups.begin(), markups.end(), static_cast<std::uint32_t>(i)) != markups.end()) continue;
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, i));
    if (!annot || !is_redact_annot(pdf, annot.get())) continue;
    // Listed before the hidden test, so a hidden mark is deleted with the others but gives no box
    // and is not counted. Three marks with one hidden give three entries to delete and two
    // applied.
    marks.to_delete.push_back(i);
    if (pdf->FPDFAnnot_GetFlags(annot.get()) & kAnnotFlagHidden) continue;
    const MarkBoxes rects = list_annot_rects(pdf, annot.get());
    // One mark can bring several boxes, for instance one per line of text, so the number of boxes
    // says nothing about the number of marks.
    marks.boxes.insert(marks.boxes.end(), rects.begin(), rects.end());
    ++marks.applied;
  }
  return marks;
}

// Gives one record per character in the text page's order; redact_page refers to characters by
// their index in this vector. The text page closes on return, but the object pointers stay good
// because the page owns the objects.
std::vector<CharRecord> read_chars(const pdfium::Pdfium& pdf, FPDF_PAGE page, const MarkBoxes& boxes) {
  std::vector<CharRecord> chars;
  auto text = pdfium::adopt<pdfium::TextPage>(pdf, pdf->FPDFText_LoadPage(page));
  if (!text) return chars;
  const int count = pdf->FPDFText_CountChars(text.get());
  chars.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    CharRecord c;
    double left = 0, right = 0, bottom = 0, top = 0;
    if (!pdf->FPDFText_GetCharBox(text.get(), i, &left, &right, &bottom, &top)) left = right = bottom = top = 0;
    if (!pdf->FPDFText_GetCharOrigin(text.get(), i, &c.x, &c.y)) c.x = c.y = 0;
    c.object = pdf->FPDFText_GetTextObject(text.get(), i);
    c.code = scalar_value(pdf->FPDFText_GetUnicode(text.get(), i));
    c.marked = any_box_contains_centre(boxes, left, right, bottom, top);
    // Mind the argument order: from_corners takes left, bottom, right, top, while the centre test
    // above takes left, right, bottom, top.
    c.box = MarkBox::from_corners(static_cast<float>(left), static_cast<float>(bottom), static_cast<float>(right),
                                  static_cast<float>(top));
    // PDFium returns -1 on error, so only an exact 1 counts as generated.
    c.generated = pdf->FPDFText_IsGenerated(text.get(), i) == 1;
    chars.push_back(c);
  }
  return chars;
}

int object_position(const pdfium::Pdfium& pdf, FPDF_PAGE page, FPDF_PAGEOBJECT object) {
  const int count = pdf->FPDFPage_CountObjects(page);
  for (int i = 0; i < count; ++i)
    if (pdf->FPDFPage_GetObject(page, i) == object) return i;
  // An object not found counts as position 0, the bottom of the drawing order.
  return 0;
}

// Taking an object off the page hands it to the caller, so it must also be destroyed or it leaks.
// Afterwards the pointer is good only as a map key.
void remove_object(const pdfium::Pdfium& pdf, FPDF_PAGE page, FPDF_PAGEOBJECT object) {
  pdf->FPDFPage_RemoveObject(page, object);
  pdf->FPDFPageObj_Destroy(object);
}

// Where a piece removed whole stood, so that checking the page afterwards
// knows its ink went on purpose.
void note_bounds(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object, MarkBoxes& removed) {
  float left = 0, bottom = 0, right = 0, top = 0;
  // Must run before the object is destroyed. When PDFium cannot give the bounds, nothing is noted.
  if (pdf->FPDFPageObj_GetBounds(object, &left, &bottom, &right, &top))
    removed.push_back(MarkBox::from_corners(left, bottom, right, top));
}

// What became of each top-level object, for writing the change into the
// page's streams; a change they cannot take (a path cut, a picture's pixels
// set) leaves the page to PDFium.
struct Fates {
  // Filled by redact_page with every top-level object as kept. Keys remain after their objects are
  // destroyed, so they must not be handed to PDFium.
  std::map<FPDF_PAGEOBJECT, ObjectFate::Kind> kinds;
  // Only ever turned from true to false: one change the streams cannot take is enough to have the
  // whole page written by PDFium.
  bool streamable = true;

  void removed(FPDF_PAGEOBJECT object) {
    // An object that was not on the page at the start has no entry and so no place in the stream
    // edit; removing one therefore rules the edit out.
    auto at = kinds.find(object);
    if (at == kinds.end()) streamable = false;
    else at->second = ObjectFate::Kind::removed;
  }
};

// A text object set again from the unmarked runs of an old one.
struct NewRun {
  FPDF_PAGEOBJECT object = nullptr;
  std::string text;
};

// The properties carried over from an old text object to the runs that replace it. The defaults
// mean opaque black fill, no stroke and an identity matrix.
struct TextLook {
  FPDF_FONT font = nullptr;
  float size = 0;
  FS_MATRIX matrix{1, 0, 0, 1, 0, 0};
  FPDF_TEXT_RENDERMODE render = FPDF_TEXTRENDERMODE_FILL;
  unsigned fill[4]{0, 0, 0, 255};
  bool has_stroke = false;
  unsigned stroke[4]{0, 0, 0, 255};
  float stroke_width = 0;
};

TextLook read_text_look(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object) {
  TextLook look;
  // The font handle is borrowed from the old text object, so that object must live until all runs
  // have been created.
  look.font = pdf->FPDFTextObj_GetFont(object);
  if (!pdf->FPDFTextObj_GetFontSize(object, &look.size)) look.size = 0;
  if (!pdf->FPDFPageObj_GetMatrix(object, &look.matrix)) look.matrix = {1, 0, 0, 1, 0, 0};
  look.render = pdf->FPDFTextObj_GetTextRenderMode(object);
  // After a failed read all four parts are set again, so that no half-filled colour is used.
  if (!pdf->FPDFPageObj_GetFillColor(object, &look.fill[0], &look.fill[1], &look.fill[2], &look.fill[3]))
    std::fill_n(look.fill, 3, 0u), look.fill[3] = 255;
  look.has_stroke = pdf->FPDFPageObj_GetStrokeColor(object, &look.stroke[0], &look.stroke[1], &look.stroke[2],
                                                    &look.stroke[3]);
  if (!pdf->FPDFPageObj_GetStrokeWidth(object, &look.stroke_width)) look.stroke_width = 0;
  return look;
}

// Sets the unmarked runs of `object` again in its place; false when PDFium
// refuses a run.
bool set_text_again(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_PAGEOBJECT object,
                    const std::vector<CharRecord>& chars, const std::vector<std::size_t>& indices,
                    std::vector<NewRun>& runs) {
  // Splits the text at marked characters, spaces and characters without a code, and makes one text
  // object per piece. In "total 500 EUR" with 500 marked, the pieces are "total" and "EUR". On
  // false, runs already inserted stay on the page; the caller answers with Escalate and gives up
  // the loaded page.
  const TextLook look = read_text_look(pdf, object);
  struct Run {
    std::size_t first = 0;
    std::string text;
  };
  std::vector<Run> pieces;
  bool open = false;
  for (std::size_t i : indices) {
    const CharRecord& c = chars[i];
    // Spaces end a run too, so each word is placed by the origin of its own first character and
    // the gaps do not depend on the width of a space.
    if (c.marked || !c.code || is_space(c.code)) {
      open = false;
      continue;
    }
    // The run remembers an index into `chars`, not into `indices`; the origin is looked up with it
    // below.
    if (!open) pieces.push_back({i, {}});
    open = true;
    text::append_utf8(pieces.back().text, *c.code);
  }
  // Found once, before the first insertion. The runs go in front of the old object: if that stands
  // at 4, two runs take 4 and 5, and the old one, now at 6, is removed, which keeps the drawing
  // order.
  std::size_t position = static_cast<std::size_t>(object_position(pdf, page, object));
  for (const Run& piece : pieces) {
    FPDF_PAGEOBJECT fresh = pdf->FPDFPageObj_CreateTextObj(document, look.font, look.size);
    if (!fresh) return false;
    const pdfium::WideString wide(piece.text);
    if (!pdf->FPDFText_SetText(fresh, wide.get())) {
      // Not yet inserted, the new object still belongs to this function.
      pdf->FPDFPageObj_Destroy(fresh);
      return false;
    }
    // Scale, rotation and skew come from the old matrix; only the translation is replaced, by the
    // origin of the run's first character.
    FS_MATRIX m = look.matrix;
    m.e = static_cast<float>(chars[piece.first].x);
    m.f = static_cast<float>(chars[piece.first].y);
    pdf->FPDFPageObj_SetMatrix(fresh, &m);
    pdf->FPDFTextObj_SetTextRenderMode(fresh, look.render);
    pdf->FPDFPageObj_SetFillColor(fresh, look.fill[0], look.fill[1], look.fill[2], look.fill[3]);
    if (look.has_stroke) {
      pdf->FPDFPageObj_SetStrokeColor(fresh, look.stroke[0], look.stroke[1], look.stroke[2], look.stroke[3]);
      pdf->FPDFPageObj_SetStrokeWidth(fresh, look.stroke_width);
    }
    if (!pdf->FPDFPage_InsertObjectAtIndex(page, fresh, position)) {
      pdf->FPDFPageObj_Destroy(fresh);
      return false;
    }
    ++position;
    runs.push_back({fresh, piece.text});
  }
  // Last, because the font was borrowed from this object and its position anchored the runs.
  remove_object(pdf, page, object);
  return true;
}

// Reads a text object back without NULs and white space, to match NewRun::text, which holds
// neither. The text page must have been loaded after the object was inserted.
std::string object_text(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object, FPDF_TEXTPAGE text_page) {
  const std::string raw = pdfium::get_text([&](FPDF_WCHAR* buffer, unsigned long size) {
    return pdf->FPDFTextObj_GetText(object, text_page, buffer, size);
  });
  std::string out;
  for (std::size_t pos = 0; pos < raw.size();) {
    const char32_t c = text::next_code_point_or_replacement(raw, pos);
    if (c != 0 && !text::is_unicode_white_space(c)) text::append_utf8(out, c);
  }
  return out;
}

enum class Walk { next, to_raster };

// Step over every object once: whole objects under a box go, paths are cut,
// pictures overwritten, forms searched.
Walk walk_objects(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_PAGE page, const MarkBoxes& boxes,
                  BoxColour colour, bool& blunt, MarkBoxes& removed, Fates& fates) {
  // With no boxes, as when all marks are hidden, nothing on the page needs to change.
  if (boxes.empty()) return Walk::next;
  // The index moves on only past objects that stay. After a removal the next object slides into
  // the same index, so stepping on would skip it; the count is read anew each turn because the
  // list shrinks and grows.
  for (int index = 0; index < pdf->FPDFPage_CountObjects(page);) {
    FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page, index);
    if (!object) {
      ++index;
      continue;
    }
    const int type = pdf->FPDFPageObj_GetType(object);
    float left = 0, bottom = 0, right = 0, top = 0;
    if (!pdf->FPDFPageObj_GetBounds(object, &left, &bottom, &right, &top)) {
      ++index;
      continue;
    }
    const bool within = std::any_of(boxes.begin(), boxes.end(),
                                    [&](const MarkBox& b) { return b.holds_with_slack(left, bottom, right, top); });
    // Text is left out because redact_page has already dealt with it by characters. No bounds are
    // noted, since the piece lies inside a box up to the slack.
    if (within && (type == kObjectPath || type == kObjectImage || type == kObjectShading || type == kObjectForm)) {
      fates.removed(object);
      remove_object(pdf, page, object);
      continue;
    }
    const bool overlapped =
        std::any_of(boxes.begin(), boxes.end(), [&](const MarkBox& b) { return b.overlaps(left, bottom, right, top); });
    if (!overlapped) {
      ++index;
      continue;
    }
    if (type == kObjectPath) {
      // The bounds overlap a box without lying inside one, so the path is cut where possible. If
      // the cut fails, the whole path goes, its bounds are noted and the page is reported as
      // blunt.
      const PathCut cut = redact_path_object(pdf, page, index, object, boxes);
      switch (cut.kind) {
        case PathCut::Kind::failed:
          note_bounds(pdf, object, removed);
          fates.removed(object);
          remove_object(pdf, page, object);
          blunt = true;
          break;
        case PathCut::Kind::left_as_it_was: ++index; break;
        case PathCut::Kind::cut:
          fates.streamable = false;
          // Steps over the pieces left by the cut so that they are not tested again: three pieces
          // at index 4 make 7 the next index.
          index += cut.count;
          break;
      }
    } else if (type == kObjectImage) {
      // The identity matrix is right here because a top-level object has no form around it to
      // place it.
      if (object_box_on_page(pdf, object, pdf::Matrix{}, boxes)) {
        if (image_has_alpha(pdf, document, page, object)) return Walk::to_raster;
        pdfium::PageObject fresh = redact_image_object(pdf, document, object, boxes, colour);
        if (!fresh) return Walk::to_raster;
        // The new picture takes the old one's index and pushes the old one up by one. Once
        // inserted it belongs to the page, so the handle must release it or it would be freed
        // twice. The old picture is then removed and the index steps past the new one.
        if (!pdf->FPDFPage_InsertObjectAtIndex(page, fresh.get(), static_cast<std::size_t>(index))) return Walk::to_raster;
        (void)fresh.release();
        fates.streamable = false;
        // Whole pixels of the picture are overwritten, also where they reach past the box.
        note_bounds(pdf, object, removed);
        remove_object(pdf, page, object);
      }
      ++index;
    } else if (type == kObjectForm) {
      // The form's own matrix goes along because its contents have coordinates of their own, while
      // the boxes are in page coordinates. Any outcome but done gives up on editing this page's
      // objects.
      if (redact_form_object(pdf, document, page, object, pdf::object_matrix(pdf, object), boxes, colour) !=
          FormOutcome::done)
        return Walk::to_raster;
      ++index;
    } else {
      // Text was settled before this walk, and a shading that only partly overlaps a box is kept.
      ++index;
    }
  }
  return Walk::next;
}

// Appends the covers after all other objects, so they are drawn on top. A box from 100 to 180
// across and 700 to 712 up becomes a rectangle 80 wide and 12 high.
void paint_covers(const pdfium::Pdfium& pdf, FPDF_PAGE page, const MarkBoxes& boxes, BoxColour colour) {
  for (const MarkBox& box : boxes) {
    FPDF_PAGEOBJECT rect = pdf->FPDFPageObj_CreateNewRect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    if (!rect) continue;
    pdf->FPDFPageObj_SetFillColor(rect, colour.r, colour.g, colour.b, 255);
    pdf->FPDFPath_SetDrawMode(rect, kFillWinding, false);
    pdf->FPDFPage_InsertObject(page, rect);
  }
  // This also writes the earlier changes to the page's objects into its content, so it is needed
  // even when there are no boxes.
  pdf->FPDFPage_GenerateContent(page);
}

// The same characters as often each, in any order: PDFium orders the text
// of a turned page by where it is shown, so runs set apart may come back in
// another order than the line they were cut from.
bool same_characters(const std::string& a, const std::string& b) {
  // Equal sets of characters have equal UTF-8 lengths, so a different size settles it without
  // sorting. "paynow" and "nowpay" match; "aab" and "abb" do not.
  if (a.size() != b.size()) return false;
  auto code_points = [](const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();) out.push_back(text::next_code_point_or_replacement(text, pos));
    std::sort(out.begin(), out.end());
    return out;
  };
  return a == b || code_points(a) == code_points(b);
}

// Reads the page's text back: a character left under a box, or in the finest
// mode any difference from what should remain, means the page is not clean.
// Texts still to be cut from their forms' streams are left out; the check of
// the written document looks at them.
bool page_is_clean(const pdfium::Pdfium& pdf, FPDF_PAGE page, const MarkBoxes& boxes, RedactMode mode,
                   const std::string& expected, const std::vector<NewRun>& runs,
                   const std::set<FPDF_PAGEOBJECT>& cut_later) {
  auto text = pdfium::adopt<pdfium::TextPage>(pdf, pdf->FPDFText_LoadPage(page));
  if (!text) return true;
  std::string actual;
  bool hit = false;
  const int count = pdf->FPDFText_CountChars(text.get());
  for (int i = 0; i < count; ++i) {
    const auto code = scalar_value(pdf->FPDFText_GetUnicode(text.get(), i));
    FPDF_PAGEOBJECT owner = pdf->FPDFText_GetTextObject(text.get(), i);
    // Leaves out the same kinds of characters as the loop in redact_page that builds `expected`.
    // If the two filters drift apart, pages in the finest mode fail the comparison.
    if (!code || is_space(code) || !owner || cut_later.contains(owner)) continue;
    text::append_utf8(actual, *code);
    double left = 0, right = 0, bottom = 0, top = 0;
    if (!pdf->FPDFText_GetCharBox(text.get(), i, &left, &right, &bottom, &top)) left = right = bottom = top = 0;
    if (any_box_contains_centre(boxes, left, right, bottom, top)) hit = true;
  }
  bool runs_true = true;
  // Comparing run by run catches a character that reads back as another one from its own object,
  // for instance through the font's encoding.
  for (const NewRun& run : runs)
    if (object_text(pdf, run.object, text.get()) != run.text) runs_true = false;
  if (hit) return false;
  // The blunter modes take unmarked text away on purpose, so there only a character left under a
  // box counts against the page.
  if (mode != RedactMode::chars) return true;
  return same_characters(actual, expected) && runs_true;
}

}  // namespace

// Searches depth first and returns the innermost holder, not the form it started from: if A holds
// form B and B holds the text, a call with A returns B. Null means the object is nowhere inside.
FPDF_PAGEOBJECT form_contains_object(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT form, FPDF_PAGEOBJECT object) {
  const int count = pdf->FPDFFormObj_CountObjects(form);
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT child = pdf->FPDFFormObj_GetObject(form, static_cast<unsigned long>(i));
    if (child == object) return form;
    if (child && pdf->FPDFPageObj_GetType(child) == kObjectForm)
      if (FPDF_PAGEOBJECT found = form_contains_object(pdf, child, object)) return found;
  }
  return nullptr;
}

namespace {

// Popups are left out here, wherever they lie; popup_of_removed decides them by their parent.
bool annot_over_marks(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const MarkBoxes& boxes) {
  FS_RECTF r{};
  if (pdf->FPDFAnnot_GetSubtype(annot) == kAnnotPopup || !pdf->FPDFAnnot_GetRect(annot, &r)) return false;
  const MarkBox rect = MarkBox::from_corners(r.left, r.bottom, r.right, r.top);
  return std::any_of(boxes.begin(), boxes.end(), [&](const MarkBox& b) { return b.overlaps(rect.x0, rect.y0, rect.x1, rect.y1); });
}

// A popup belongs to its parent: left on the page, its /Parent would keep the
// removed annotation, words and all, in the file.
bool popup_of_removed(const pdfium::Pdfium& pdf, FPDF_PAGE page, FPDF_ANNOTATION annot, const std::set<int>& removed) {
  if (pdf->FPDFAnnot_GetSubtype(annot) != kAnnotPopup) return false;
  auto parent = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFAnnot_GetLinkedAnnot(annot, "Parent"));
  // The index is -1 when the parent is not on this page, and the set never holds that. The lookup
  // is right only while no annotation has been removed yet.
  return parent && removed.contains(pdf->FPDFPage_GetAnnotIndex(page, parent.get()));
}

}  // namespace

// Collects all indices first and deletes afterwards, so that every test sees the page's original
// numbering. An index in `keep` wins over one in `marks`.
void remove_marked_annots(const pdfium::Pdfium& pdf, FPDF_PAGE page, const std::vector<int>& marks,
                          const std::vector<std::uint32_t>& keep, const MarkBoxes& boxes) {
  const int count = pdf->FPDFPage_GetAnnotCount(page);
  const auto kept = [&](int i) { return std::find(keep.begin(), keep.end(), static_cast<std::uint32_t>(i)) != keep.end(); };
  std::set<int> removed;
  for (int i = 0; i < count; ++i) {
    if (kept(i)) continue;
    // Listed marks go without a look at the boxes, since a hidden mark has none.
    if (std::find(marks.begin(), marks.end(), i) != marks.end()) {
      removed.insert(i);
      continue;
    }
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, i));
    if (annot && annot_over_marks(pdf, annot.get(), boxes)) removed.insert(i);
  }
  std::set<int> popups;
  // Needs a pass of its own, as a popup may stand before its parent in the list.
  for (int i = 0; i < count; ++i) {
    if (kept(i) || removed.contains(i)) continue;
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, i));
    if (annot && popup_of_removed(pdf, page, annot.get(), removed)) popups.insert(i);
  }
  removed.insert(popups.begin(), popups.end());
  // From the highest index down, because each removal shifts those above it. With 1 and 4 to go,
  // removing 1 first would turn the old 4 into 3.
  for (auto i = removed.rbegin(); i != removed.rend(); ++i) pdf->FPDFPage_RemoveAnnot(page, *i);
}

namespace {

// The page's top-level objects in order, all kept so far, each text with its
// characters as PDFium read them.
std::vector<FPDF_PAGEOBJECT> top_objects(const pdfium::Pdfium& pdf, FPDF_PAGE page) {
  std::vector<FPDF_PAGEOBJECT> out;
  for (int i = 0, n = pdf->FPDFPage_CountObjects(page); i < n; ++i) out.push_back(pdf->FPDFPage_GetObject(page, i));
  return out;
}

// Types are read before anything is removed: a removed object is gone.
std::vector<int> object_types(const pdfium::Pdfium& pdf, const std::vector<FPDF_PAGEOBJECT>& order) {
  // Runs parallel to `order`: entry k is the type of object k.
  std::vector<int> out;
  for (FPDF_PAGEOBJECT object : order) out.push_back(pdf->FPDFPageObj_GetType(object));
  return out;
}

// Describes every object the page had at the start, removed ones included, in the original order.
// Some pointers in `order` are dead by now and serve only as keys.
PageContentEdit content_edit_of(std::size_t index, const std::vector<FPDF_PAGEOBJECT>& order,
                                const std::vector<int>& types, const Fates& fates, const std::vector<CharRecord>& chars,
                                const std::map<FPDF_PAGEOBJECT, std::vector<std::size_t>>& chars_of,
                                const MarkBoxes& boxes, BoxColour colour) {
  PageContentEdit edit{index, {}, boxes, colour};
  for (std::size_t k = 0; k < order.size(); ++k) {
    FPDF_PAGEOBJECT object = order[k];
    ObjectFate fate{types[k], fates.kinds.at(object), {}};
    // Spaces that PDFium generated have no glyph in the content stream, so listing them would put
    // the glyphs out of step with it.
    if (auto list = chars_of.find(object); list != chars_of.end())
      for (std::size_t i : list->second)
        if (!chars[i].generated) fate.glyphs.push_back({chars[i].x, chars[i].y, chars[i].marked});
    edit.objects.push_back(std::move(fate));
  }
  return edit;
}

}  // namespace

PageOutcome redact_page(pdf::DocumentRecord& doc, std::uint32_t uid, std::uint32_t colour_value, RedactMode mode,
                        ContentWay way) {
  const pdfium::Pdfium& pdf = doc.pdf;
  // Pages are named by uid, while PDFium and the stream edits want the position, so it is looked
  // up for each run.
  auto entry = std::find_if(doc.pages.begin(), doc.pages.end(), [&](const pdf::PageEntry& p) { return p.uid == uid; });
  if (entry == doc.pages.end()) return std::string(pdf::kPageNotFound);
  const std::size_t index = static_cast<std::size_t>(entry - doc.pages.begin());
  auto loaded = pdfium::load_page(pdf, doc.handle(), static_cast<int>(index));
  if (!loaded) return loaded.error();
  FPDF_PAGE page = loaded->get();
  const BoxColour colour = BoxColour::from_u32(colour_value);
  // The app's own markups are off the pages by now: the run takes them off first.
  const std::vector<std::uint32_t> markups;

  PageMarks marks = collect_page_marks(pdf, page, markups);
  if (marks.to_delete.empty()) return PageRedaction{};
  // The loaded page is handed over here, so neither `loaded` nor `page` may be used after this
  // call.
  if (mode == RedactMode::picture)
    return redact_page_as_picture(doc, uid, std::move(*loaded), marks.to_delete, markups, marks.boxes, marks.applied,
                                  colour);

  const std::vector<CharRecord> chars = read_chars(pdf, page, marks.boxes);
  const std::vector<FPDF_PAGEOBJECT> order = top_objects(pdf, page);
  const std::vector<int> types = object_types(pdf, order);
  const std::set<FPDF_PAGEOBJECT> top_level(order.begin(), order.end());
  Fates fates;
  for (FPDF_PAGEOBJECT object : order) fates.kinds[object] = ObjectFate::Kind::kept;
  // With ContentWay::regenerate this starts out false, so no stream edit is made whatever happens
  // to the objects.
  fates.streamable = way == ContentWay::streams;
  std::vector<FPDF_PAGEOBJECT> text_objects;
  std::map<FPDF_PAGEOBJECT, std::vector<std::size_t>> chars_of;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (!chars[i].object) continue;
    auto& list = chars_of[chars[i].object];
    // An empty list means the object is met for the first time, so text_objects names each object
    // once, in reading order.
    if (list.empty()) text_objects.push_back(chars[i].object);
    list.push_back(i);
  }
  std::vector<FPDF_PAGEOBJECT> hit;
  std::set<FPDF_PAGEOBJECT> hit_set;
  for (FPDF_PAGEOBJECT object : text_objects) {
    const auto& list = chars_of[object];
    if (std::any_of(list.begin(), list.end(), [&](std::size_t i) { return chars[i].marked; })) {
      hit.push_back(object);
      hit_set.insert(object);
    }
  }
  // In the finest mode a top-level text goes whole only if all its characters are marked; in the
  // other modes, or inside a form, one marked character is enough. An unmarked space makes this
  // false too; if nothing else is left, set_text_again makes no run and just removes the object.
  auto goes_whole = [&](FPDF_PAGEOBJECT object) {
    if (mode != RedactMode::chars || !top_level.contains(object)) return true;
    const auto& list = chars_of[object];
    return std::all_of(list.begin(), list.end(), [&](std::size_t i) { return chars[i].marked; });
  };
  // The text that should be left, without spaces. From "AB12" with 12 marked, a top-level text in
  // the finest mode leaves "AB"; inside a form the same text leaves nothing.
  std::string expected;
  for (const CharRecord& c : chars) {
    if (!c.object || c.marked || !c.code || is_space(c.code)) continue;
    if (hit_set.contains(c.object) && goes_whole(c.object)) continue;
    text::append_utf8(expected, *c.code);
  }

  // A marked glyph goes whole, also where its ink reaches past the box.
  MarkBoxes removed;
  for (const CharRecord& c : chars)
    if (c.marked) removed.push_back(c.box);
  std::vector<FPDF_PAGEOBJECT> top_forms;
  for (int i = 0, n = pdf->FPDFPage_CountObjects(page); i < n; ++i) {
    FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page, i);
    if (pdf->FPDFPageObj_GetType(object) == kObjectForm) top_forms.push_back(object);
  }
  if (mode == RedactMode::forms) {
    // The top-level form holding each nested text object, looked up once.
    std::map<FPDF_PAGEOBJECT, FPDF_PAGEOBJECT> holder;
    for (FPDF_PAGEOBJECT object : text_objects) {
      if (top_level.contains(object)) continue;
      FPDF_PAGEOBJECT found = nullptr;
      for (FPDF_PAGEOBJECT form : top_forms)
        if (form_contains_object(pdf, form, object)) {
          found = form;
          break;
        }
      holder[object] = found;
    }
    // A form holding any marked text is removed whole in this mode, however deep the text is
    // nested.
    std::set<FPDF_PAGEOBJECT> doomed;
    for (FPDF_PAGEOBJECT object : hit)
      if (!top_level.contains(object) && holder[object]) doomed.insert(holder[object]);
    std::size_t inside = 0;
    for (const CharRecord& c : chars)
      if (c.object && !top_level.contains(c.object) && doomed.contains(holder[c.object])) ++inside;
    // When more than half of the page's characters would go with these forms, a picture keeps more
    // of the page. Of 300 characters, 151 inside give the picture and 150 do not. It is decided
    // before any form is removed.
    if (2 * inside > chars.size()) return ToRaster{};
    for (FPDF_PAGEOBJECT form : top_forms)
      if (doomed.contains(form)) {
        note_bounds(pdf, form, removed);
        fates.removed(form);
        remove_object(pdf, page, form);
      }
  }

  // A character PDFium cannot name cannot be set again; a line holding one
  // goes whole in the next mode rather than losing it unreported.
  auto can_be_set_again = [&](FPDF_PAGEOBJECT object) {
    const auto& list = chars_of[object];
    return std::none_of(list.begin(), list.end(), [&](std::size_t i) { return !chars[i].marked && !chars[i].code; });
  };
  // Where each text inside a form stands, read before any is taken out.
  struct FormText {
    FPDF_PAGEOBJECT top = nullptr;
    FPDF_PAGEOBJECT parent = nullptr;
    FormTextCut cut;
  };
  std::map<FPDF_PAGEOBJECT, FormText> form_texts;
  if (mode != RedactMode::forms) {
    for (FPDF_PAGEOBJECT object : hit) {
      if (top_level.contains(object)) continue;
      for (FPDF_PAGEOBJECT form : top_forms) {
        FPDF_PAGEOBJECT parent = form_contains_object(pdf, form, object);
        if (!parent) continue;
        FormText& place = form_texts[object];
        place = {form, parent, {}};
        place.cut.page = index;
        // A null top records that the text could not be placed; the loop over the hit objects then
        // escalates.
        if (!place_in_form(pdf, form, object, place.cut)) place.top = nullptr;
        break;
      }
    }
  }
  std::vector<NewRun> runs;
  std::vector<FormText> cut_texts;
  std::set<FPDF_PAGEOBJECT> cut_later;
  bool took_unmarked = false;
  for (FPDF_PAGEOBJECT object : hit) {
    if (top_level.contains(object)) {
      // Checked before the text is touched.
      if (!goes_whole(object) && !can_be_set_again(object)) return Escalate{};
      if (goes_whole(object)) {
        note_bounds(pdf, object, removed);
        fates.removed(object);
        remove_object(pdf, page, object);
      } else if (!set_text_again(pdf, doc.handle(), page, object, chars, chars_of[object], runs)) {
        return Escalate{};
      } else {
        // The fate is filed under the old object's address, though that object is already
        // destroyed, because the stream edit lists the original objects.
        fates.kinds[object] = ObjectFate::Kind::retext;
      }
      continue;
    }
    // This must come before any use of the nested object, which may have been destroyed together
    // with its form above.
    if (mode == RedactMode::forms) continue;
    // Taken out of the form's stream once the page is done: a form PDFium
    // changed in place would be written with its old content and renamed
    // resources, broken on every page that draws it.
    auto place = form_texts.find(object);
    if (place == form_texts.end() || !place->second.top) return Escalate{};
    cut_texts.push_back(std::move(place->second));
    cut_later.insert(object);
    note_bounds(pdf, object, removed);
    const auto& list = chars_of[object];
    // Only visible unmarked characters count; losing spaces alone does not make the page blunt.
    took_unmarked |= std::any_of(list.begin(), list.end(),
                                 [&](std::size_t i) { return !chars[i].marked && chars[i].code && !is_space(chars[i].code); });
  }

  // A text inside a form goes whole: the page is reported when unmarked
  // words went with it.
  bool blunt = took_unmarked;
  if (walk_objects(pdf, doc.handle(), page, marks.boxes, colour, blunt, removed, fates) == Walk::to_raster)
    return ToRaster{};
  // Done after the walk, which can remove whole forms and shift positions; a cut is passed on only
  // when place_top_form succeeds.
  std::vector<FormTextCut> form_cuts;
  for (FormText& text : cut_texts)
    if (place_top_form(pdf, page, text.top, text.cut)) form_cuts.push_back(std::move(text.cut));
  remove_marked_annots(pdf, page, marks.to_delete, markups, marks.boxes);
  // Written into the streams, the page's objects as PDFium holds them now
  // are only read back here and go when the page is closed.
  std::optional<PageContentEdit> edit;
  // Decided only now because the walk can still turn streamable off. The edit carries the boxes
  // and the colour, as paint_covers is not run in this case.
  if (fates.streamable)
    edit = content_edit_of(index, order, types, fates, chars, chars_of, marks.boxes, colour);
  else
    paint_covers(pdf, page, marks.boxes, colour);
  if (!page_is_clean(pdf, page, marks.boxes, mode, expected, runs, cut_later)) return Escalate{};

  // Closes the page: `page` and all object pointers taken from it are dead from here on.
  loaded->reset();
  pdf::refresh_page_sizes(doc, {uid});
  return PageRedaction{std::move(marks.boxes), marks.applied, blunt, std::move(form_cuts), std::move(removed),
                       std::move(edit)};
}

}  // namespace velmo::doc::redact
