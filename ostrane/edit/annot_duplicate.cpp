/*
 * Works out the description from which a copy of an annotation can be made, placed where the
 * original is displayed now. The stored description may be out of date if the annotation has since
 * moved, so its current rectangle is read first. Pictures, squares and circles take that rectangle
 * directly; other kinds are drawn once as a probe, and the distance between probe and original
 * shifts the description. Adding the copy to the page is left to the caller.
 */
#include "ostrane/edit/annot_duplicate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrane/annots/annot_geometry.h"
#include "ostrane/annots/create_annot.h"
#include "ostrane/doc/annot_operations.h"
#include "velmo/doc/pdfium_routines.h"

namespace ostrane::edit {

namespace {

using namespace annots;

void move(float& x, float& y, float dx, float dy) { x += dx, y += dy; }
// Only the first two numbers move: a Rect is a position and a size here, so shifting the other two
// would stretch it.
void move(Rect& r, float dx, float dy) { move(r[0], r[1], dx, dy); }
void move(Point& p, float dx, float dy) { move(p[0], p[1], dx, dy); }

// One overload for each kind of description. std::visit needs them all, so a new kind in AnnotSpec
// won't compile until it is given one here.
struct Mover {
  float dx, dy;
  void operator()(MarkupSpec& s) const { for (Rect& r : s.rects) move(r, dx, dy); }
  void operator()(NoteSpec& s) const { move(s.x, s.y, dx, dy); }
  void operator()(InkSpec& s) const {
    for (Stroke& stroke : s.strokes)
      for (Point& p : stroke) move(p, dx, dy);
  }
  void operator()(ShapeSpec& s) const { move(s.rect, dx, dy); }
  void operator()(LineSpec& s) const { move(s.from, dx, dy), move(s.to, dx, dy); }
  void operator()(ImageSpec& s) const { move(s.rect, dx, dy); }
  void operator()(TextSpec& s) const { move(s.x, s.y, dx, dy); }
  // Box and tip move by the same amount, so the pointer keeps its length and direction.
  void operator()(CalloutSpec& s) const { move(s.box.x, s.box.y, dx, dy), move(s.tip, dx, dy); }
  void operator()(RedactSpec& s) const { for (Rect& r : s.rects) move(r, dx, dy); }
};

// Where creation puts the description's rectangle, as displayed: made on the
// page under a name of its own, read and taken off again. Only that tells
// where text and stroked outlines stand beside the description's own points.
std::optional<Rect> drawn_rect(pdf::DocSession& session, pdf::PageUid uid, const AnnotSpec& spec) {
  constexpr const char* kProbe = "qz-duplicate-probe";
  if (!create_annot(session, uid, kProbe, spec)) return std::nullopt;
  auto page = doc::load_page_by_uid(session, uid);
  if (!page) return std::nullopt;
  const auto& pdf = session.pdf;
  // The probe was just added and is expected to be the last annotation. Its name is checked below
  // before anything is removed, so another annotation is never taken off in its place.
  const int last = pdf->FPDFPage_GetAnnotCount(page->get()) - 1;
  std::optional<Rect> shown;
  {
    // The inner block closes this handle before the annotation is removed from the page.
    auto annot = velmo::pdfium::adopt<velmo::pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page->get(), last));
    if (!annot || doc::annot_text_value(pdf, annot.get(), "NM") != kProbe) return std::nullopt;
    FS_RECTF r{};
    pdf->FPDFAnnot_GetRect(annot.get(), &r);
    shown = velmo::doc::display_rect(page->view, r.left, r.bottom, r.right, r.top);
  }
  pdf->FPDFPage_RemoveAnnot(page->get(), last);
  return shown;
}

// A placed picture's own opacity: the alpha of its image's fill, else 1.
float picture_opacity(const velmo::pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  // Looks at the first object only. An alpha of 128 gives 128 / 255, about 0.5; an annotation with
  // no objects, or with no readable fill, counts as opaque.
  FPDF_PAGEOBJECT object = pdf->FPDFAnnot_GetObjectCount(annot) > 0 ? pdf->FPDFAnnot_GetObject(annot, 0) : nullptr;
  unsigned r = 0, g = 0, b = 0, a = 255;
  if (object && pdf->FPDFPageObj_GetFillColor(object, &r, &g, &b, &a)) return static_cast<float>(a) / 255.0f;
  return 1;
}

// What duplication needs of the annotation, read before anything is added to its page.
struct Stored {
  std::optional<std::string> text;  // none: not made here
  Rect shown{};                     // its rectangle as displayed now
  std::string name, contents;
  float opacity = 1;
};

// Everything is copied out, so the page and annotation handles in `found` are closed on return,
// before a probe is put on the same page.
std::expected<Stored, std::string> read_stored(const pdf::DocSession& session, pdf::PageUid uid,
                                               const std::string& id) {
  auto found = doc::find_annot(session, uid, id);
  if (!found) return std::unexpected(found.error());
  const auto& pdf = session.pdf;
  FPDF_ANNOTATION annot = found->annot.get();
  Stored stored;
  // Asking for the key first keeps a missing description apart from an empty one.
  if (pdf->FPDFAnnot_HasKey(annot, kSpecKey)) stored.text = doc::annot_text_value(pdf, annot, kSpecKey);
  FS_RECTF box{};
  pdf->FPDFAnnot_GetRect(annot, &box);
  stored.shown = velmo::doc::display_rect(found->page.view, box.left, box.bottom, box.right, box.top);
  stored.name = doc::annot_text_value(pdf, annot, "NM");
  stored.contents = doc::annot_text_value(pdf, annot, "Contents");
  stored.opacity = picture_opacity(pdf, annot);
  return stored;
}

}  // namespace

AnnotSpec offset_annot_spec(AnnotSpec spec, float dx, float dy) {
  std::visit(Mover{dx, dy}, spec);
  return spec;
}

// There are three outcomes: an error when the annotation can't be read, nullopt when no copy can
// be described, and otherwise the description.
std::expected<std::optional<AnnotSpec>, std::string> duplicate_annot(pdf::DocSession& session,
                                                                     pdf::PageUid uid, const std::string& id) {
  auto stored = read_stored(session, uid, id);
  if (!stored) return std::unexpected(stored.error());
  if (!stored->text) return std::nullopt;
  // For a picture the stored text is only a marker. The picture itself is looked up by the
  // annotation's name, and without an entry there is nothing to copy.
  if (*stored->text == kImageSpecText) {
    const auto picture = session.lookups.placed_pictures.find(stored->name);
    if (picture == session.lookups.placed_pictures.end()) return std::nullopt;
    return AnnotSpec{ImageSpec{stored->shown, picture->second, stored->contents, stored->opacity}};
  }
  auto spec = de_annot_spec(*stored->text);
  if (!spec) return std::nullopt;
  // These take over all four numbers, so a changed size is kept as well as a changed place.
  if (auto* shape = std::get_if<ShapeSpec>(&*spec); shape && shape_is_square_or_circle(*shape)) {
    shape->rect = stored->shown;
    return std::move(*spec);
  }
  const std::optional<Rect> made = drawn_rect(session, uid, *spec);
  if (!made) return std::nullopt;
  // Both rectangles are measured as displayed, so what an outline or text adds around the
  // description's own points cancels out. An original at (120, 80) and a probe at (100, 90) give a
  // shift of 20 and -10.
  return offset_annot_spec(std::move(*spec), stored->shown[0] - (*made)[0], stored->shown[1] - (*made)[1]);
}

}  // namespace ostrane::edit
