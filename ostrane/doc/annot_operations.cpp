/*
 * Adds, hides and edits annotations through PDFium and answers a successful change with the
 * operation that undoes it. The single operations load the page, find the annotation by index or
 * NM, change it, release both handles and then call touch_pages. Runs of adds or hides share one
 * page load and push their inverses as they go, so a failure midway leaves the earlier members
 * applied and undoable. The undo of an add is a hide, so undoing shifts no annotation to another
 * index. An update must read the old values before it writes, because its inverse is built from
 * them.
 */
#include "ostrane/doc/annot_operations.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "ostrane/annots/create_annot.h"
#include "ostrane/annots/note_appearance.h"

namespace ostrane::doc {

namespace pdfium = velmo::pdfium;
namespace op = pdf::op;

namespace {

// Compared with what FPDFAnnot_GetSubtype returns, so they must stay equal to PDFium's own subtype
// numbers.
constexpr int kSubtypeText = 1;
constexpr int kSubtypeSquare = 5;
constexpr int kSubtypeCircle = 6;
constexpr int kSubtypeStamp = 13;
constexpr int kSubtypeInk = 15;

// A null value removes the appearance instead of storing an empty one. PDFium refuses to read or
// set an annotation's colour while an appearance is there, so the colour code calls this first.
void drop_normal_appearance(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  pdf->FPDFAnnot_SetAP(annot, FPDF_ANNOT_APPEARANCEMODE_NORMAL, nullptr);
}

// Clamping comes before the cast so that an out-of-range opacity cannot wrap round: 1.7 gives 255
// and -0.2 gives 0. Halves round up, so 0.5 becomes 127.5 and then 128.
std::uint8_t opacity_byte(double opacity) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
}

// The colour as PDFium reports it once the appearance is gone, with CA as alpha.
pdf::op::Rgba previous_colour(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  // For a stamp only the alpha counts, as apply_colour ignores the other three channels. It comes
  // from the first object whose fill colour can be read; with none, the stamp counts as opaque.
  if (pdf->FPDFAnnot_GetSubtype(annot) == kSubtypeStamp) {
    double opacity = 1;
    const int count = pdf->FPDFAnnot_GetObjectCount(annot);
    for (int i = 0; i < count; ++i) {
      unsigned r, g, b, a;
      if (pdf->FPDFPageObj_GetFillColor(pdf->FPDFAnnot_GetObject(annot, i), &r, &g, &b, &a)) {
        opacity = a / 255.0;
        break;
      }
    }
    return {0, 0, 0, opacity_byte(std::min(opacity, 1.0))};
  }
  // Reading the colour therefore already alters the annotation. In update_annot this costs nothing
  // more, as apply_colour drops the same appearance next.
  drop_normal_appearance(pdf, annot);
  unsigned r = 0, g = 0, b = 0, a = 0;
  pdf->FPDFAnnot_GetColor(annot, FPDFANNOT_COLORTYPE_Color, &r, &g, &b, &a);
  // An annotation without CA is fully opaque, hence alpha 255.
  float ca = 1;
  const bool has_ca = pdf->FPDFAnnot_GetNumberValue(annot, "CA", &ca);
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
          has_ca ? opacity_byte(ca) : std::uint8_t{255}};
}

// Records just the entries the patch sets, so the inverse leaves the others alone: a patch with
// only a colour yields an inverse with only a colour. Call it before any change is made.
op::AnnotPatch previous_values(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const op::AnnotPatch& patch) {
  op::AnnotPatch before;
  if (patch.rect) {
    FS_RECTF rect{};
    pdf->FPDFAnnot_GetRect(annot, &rect);
    before.rect = Box{rect.left, rect.bottom, rect.right, rect.top};
  }
  if (patch.color) before.color = previous_colour(pdf, annot);
  if (patch.contents) before.contents = annot_text_value(pdf, annot, "Contents");
  if (patch.status) before.status = annot_text_value(pdf, annot, "QzStatus");
  if (patch.replies) before.replies = annot_text_value(pdf, annot, "QzReplies");
  return before;
}

// Shifts every stroke by the same offset, keeping shape and stroke order. The strokes are rebuilt
// as a whole: read out, moved, then added again.
void move_ink_strokes(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, float dx, float dy) {
  const unsigned long count = pdf->FPDFAnnot_GetInkListCount(annot);
  std::vector<std::vector<FS_POINTF>> strokes;
  for (unsigned long i = 0; i < count; ++i) {
    // With no buffer the call answers the number of points, which sizes the vector for the second
    // call.
    const unsigned long points = pdf->FPDFAnnot_GetInkListPath(annot, i, nullptr, 0);
    std::vector<FS_POINTF> stroke(points);
    pdf->FPDFAnnot_GetInkListPath(annot, i, stroke.data(), points);
    for (FS_POINTF& p : stroke) p.x += dx, p.y += dy;
    strokes.push_back(std::move(stroke));
  }
  // This wipes all strokes at once, so it has to wait until the last one has been copied.
  pdf->FPDFAnnot_RemoveInkList(annot);
  for (const auto& stroke : strokes) pdf->FPDFAnnot_AddInkStroke(annot, stroke.data(), stroke.size());
}

void apply_rect(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, int subtype, const Box& box) {
  FS_RECTF current{};
  // The old rectangle must be read before SetRect, since ink moves by the distance between the old
  // and new lower left corners. From left 100, bottom 200 to left 130, bottom 190 the strokes move
  // by 30 and -10. They are not scaled if the size changes too.
  pdf->FPDFAnnot_GetRect(annot, &current);
  if (subtype == kSubtypeInk) move_ink_strokes(pdf, annot, box[0] - current.left, box[1] - current.bottom);
  // Box runs left, bottom, right, top, but FS_RECTF runs left, top, right, bottom. Box 10, 20,
  // 110, 70 is therefore passed as 10, 70, 110, 20.
  const FS_RECTF rect{box[0], box[3], box[2], box[1]};
  pdf->FPDFAnnot_SetRect(annot, &rect);
  // A kept appearance would be stretched to the new rectangle, line widths included. A stamp keeps
  // its own, which is its picture, and update_annot redraws a note's icon.
  if (subtype == kSubtypeSquare || subtype == kSubtypeCircle || subtype == kSubtypeInk)
    drop_normal_appearance(pdf, annot);
}

void apply_colour(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, int subtype, const op::Rgba& colour) {
  if (subtype != kSubtypeStamp) {
    drop_normal_appearance(pdf, annot);
    pdf->FPDFAnnot_SetColor(annot, FPDFANNOT_COLORTYPE_Color, colour[0], colour[1], colour[2], colour[3]);
    return;
  }
  // Only a stamp's opacity changes: its picture keeps its colours.
  const int count = pdf->FPDFAnnot_GetObjectCount(annot);
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = pdf->FPDFAnnot_GetObject(annot, i);
    // If the fill cannot be read, these defaults make it white at the new opacity.
    unsigned r = 255, g = 255, b = 255, a = 255;
    pdf->FPDFPageObj_GetFillColor(object, &r, &g, &b, &a);
    pdf->FPDFPageObj_SetFillColor(object, r, g, b, colour[3]);
    // A stroke with alpha 0 is left alone, as giving it the new opacity would make an unseen
    // outline appear.
    if (pdf->FPDFPageObj_GetStrokeColor(object, &r, &g, &b, &a) && a != 0)
      pdf->FPDFPageObj_SetStrokeColor(object, r, g, b, colour[3]);
    // Writes the changed object back into the annotation's appearance; without it the new colours
    // would not reach the document.
    pdf->FPDFAnnot_UpdateObject(annot, object);
  }
}

// Hidden is how the editor deletes, so that undo can show it again; the
// saved file leaves the hidden ones out.
void set_hidden(pdf::DocSession& session, FPDF_ANNOTATION annot, const op::SetAnnotHidden& hide) {
  const auto& pdf = session.pdf;
  const int flags = pdf->FPDFAnnot_GetFlags(annot);
  // The other flag bits survive: flags 4 become 6 when hidden and 4 again when shown. Repeating
  // the same operation changes nothing.
  pdf->FPDFAnnot_SetFlags(annot, (flags & ~kHiddenFlag) | (hide.hidden ? kHiddenFlag : 0));
  // The set holds ids as the operations spell them, so showing must use the same id as hiding did,
  // which the inverses ensure.
  if (hide.hidden) session.lookups.deleted_annots.insert(hide.id);
  else session.lookups.deleted_annots.erase(hide.id);
}

}  // namespace

// "#12" gives 12 and "#+5" gives 5. "#", "#1x" and a number too large for an int give none, and
// callers then treat the whole id as a name. "#-3" does parse, to -3, which matches no annotation.
std::optional<int> annot_index_of(std::string_view id) {
  if (id.size() < 2 || id.front() != '#') return std::nullopt;
  std::string_view digits = id.substr(1);
  // from_chars takes a minus but no plus, so the plus is skipped by hand. A minus after it is
  // refused, or "#+-3" would pass as -3.
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.starts_with('-')) return std::nullopt;
  }
  int value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  if (digits.front() == '-' && digits.size() == 1) return std::nullopt;
  return value;
}

std::string annot_not_found(std::string_view id) { return fmt::format("annotation {} not found", id); }

// The page is returned with the annotation because the handle depends on it. FoundAnnot declares
// the page first, so the annotation is destroyed before it.
std::expected<FoundAnnot, std::string> find_annot(const pdf::DocSession& session, PageUid uid, const std::string& id) {
  auto loaded = load_page_by_uid(session, uid);
  if (!loaded) return std::unexpected(loaded.error());
  const auto& pdf = session.pdf;
  const std::optional<int> index = annot_index_of(id);
  const int count = pdf->FPDFPage_GetAnnotCount(loaded->get());
  for (int i = 0; i < count; ++i) {
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(loaded->get(), i));
    if (!annot) continue;
    // An id that parses as an index is never compared with names. Among annotations with the same
    // NM the first wins.
    const bool match = index ? *index == i : annot_text_value(pdf, annot.get(), "NM") == id;
    if (match) return FoundAnnot{std::move(*loaded), std::move(annot)};
  }
  return std::unexpected(annot_not_found(id));
}

OpResult add_annot(pdf::DocSession& session, const op::AddAnnot& add) {
  if (auto made = annots::create_annot(session, add.uid, add.id, add.spec); !made)
    return std::unexpected(made.error());
  touch_pages(session, {add.uid});
  return DocOp{op::SetAnnotHidden{add.uid, add.id, true}};
}

OpResult set_annot_hidden(pdf::DocSession& session, const op::SetAnnotHidden& hide) {
  auto found = find_annot(session, hide.uid, hide.id);
  if (!found) return std::unexpected(found.error());
  set_hidden(session, found->annot.get(), hide);
  // The annotation is released before the page it belongs to, and both are gone before touch_pages
  // runs.
  found->annot.reset();
  found->page.page.reset();
  touch_pages(session, {hide.uid});
  return DocOp{op::SetAnnotHidden{hide.uid, hide.id, !hide.hidden}};
}

OpResult update_annot(pdf::DocSession& session, const op::UpdateAnnot& update) {
  const auto& pdf = session.pdf;
  // One load of the page: on a dense sheet a load costs more than the change.
  auto found = find_annot(session, update.uid, update.id);
  if (!found) return std::unexpected(found.error());
  FPDF_ANNOTATION annot = found->annot.get();
  const op::AnnotPatch before = previous_values(pdf, annot, update.patch);
  const int subtype = pdf->FPDFAnnot_GetSubtype(annot);
  const op::AnnotPatch& patch = update.patch;
  if (patch.rect) apply_rect(pdf, annot, subtype, *patch.rect);
  if (patch.color) apply_colour(pdf, annot, subtype, *patch.color);
  // Runs after both rectangle and colour are in place, so the icon is drawn once from the final
  // values. A patch of text or review entries alone leaves it untouched.
  if (subtype == kSubtypeText && (patch.rect || patch.color)) {
    // The icon is drawn from the colour, which PDFium reports only once the
    // old appearance is gone: a moved note keeps its colour.
    drop_normal_appearance(pdf, annot);
    write_annot_appearance(pdf, annot, pdf->FPDFPage_GetRotation(found->page.get()));
  }
  if (patch.contents) set_annot_text_value(pdf, annot, "Contents", *patch.contents);
  if (patch.status) set_annot_text_value(pdf, annot, "QzStatus", *patch.status);
  if (patch.replies) set_annot_text_value(pdf, annot, "QzReplies", *patch.replies);
  // The modification date is written on every update, and it is not among the values the inverse
  // restores. Applying the inverse stamps a new date.
  set_annot_text_value(pdf, annot, "M", pdf_date_now());
  found->annot.reset();
  found->page.page.reset();
  touch_pages(session, {update.uid});
  return DocOp{op::UpdateAnnot{update.uid, update.id, std::move(before)}};
}

namespace {

// The page both kinds of run are on, and whether the op is of the run's kind.
std::optional<PageUid> run_page(const DocOp& member, std::size_t kind) {
  if (member.kind.index() != kind) return std::nullopt;
  if (const auto* add = std::get_if<op::AddAnnot>(&member.kind)) return add->uid;
  if (const auto* hide = std::get_if<op::SetAnnotHidden>(&member.kind)) return hide->uid;
  // Other kinds of operation have no page here, so they never form a run.
  return std::nullopt;
}

// The run must not be empty, and its members must share the first one's page, which is not checked
// again here. If the third of four fails, two inverses have been appended and the fourth is not
// tried.
std::expected<void, std::string> add_run(pdf::DocSession& session, std::span<const DocOp> run,
                                         std::vector<DocOp>& inverses) {
  const PageUid uid = std::get<op::AddAnnot>(run.front().kind).uid;
  auto page = load_page_by_uid(session, uid);
  if (!page) return std::unexpected(page.error());
  std::expected<void, std::string> result;
  for (const DocOp& member : run) {
    const auto& add = std::get<op::AddAnnot>(member.kind);
    if (result = annots::create_annot_on(session, *page, add.id, add.spec); !result) break;
    inverses.push_back(DocOp{op::SetAnnotHidden{uid, add.id, true}});
  }
  page->page.reset();
  // Reached after a failure as well, since earlier members may already have changed the page.
  touch_pages(session, {uid});
  return result;
}

std::expected<void, std::string> hide_run(pdf::DocSession& session, std::span<const DocOp> run,
                                          std::vector<DocOp>& inverses) {
  const PageUid uid = std::get<op::SetAnnotHidden>(run.front().kind).uid;
  auto page = load_page_by_uid(session, uid);
  if (!page) return std::unexpected(page.error());
  const auto& pdf = session.pdf;
  // Each name is looked up once for the whole run, not once per member.
  std::unordered_map<std::string, int> by_name;
  // Indexes stay valid for the whole run, because hiding changes flags and neither adds nor
  // removes annotations.
  const int count = pdf->FPDFPage_GetAnnotCount(page->get());
  for (int i = 0; i < count; ++i) {
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page->get(), i));
    // try_emplace keeps the first index of a repeated name, the same choice find_annot makes.
    if (annot) by_name.try_emplace(annot_text_value(pdf, annot.get(), "NM"), i);
  }
  std::expected<void, std::string> result;
  for (const DocOp& member : run) {
    const auto& hide = std::get<op::SetAnnotHidden>(member.kind);
    std::optional<int> index = annot_index_of(hide.id);
    if (!index) {
      const auto named = by_name.find(hide.id);
      if (named != by_name.end()) index = named->second;
    }
    // The range check turns an id such as "#-3", or "#40" on a page of 12, into an empty handle
    // and so the usual not-found error.
    auto annot = index && *index >= 0 && *index < count
                     ? pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page->get(), *index))
                     : pdfium::Annotation{};
    if (!annot) {
      result = std::unexpected(annot_not_found(hide.id));
      break;
    }
    set_hidden(session, annot.get(), hide);
    // A run may mix hiding and showing, so each inverse flips its own member's state.
    inverses.push_back(DocOp{op::SetAnnotHidden{uid, hide.id, !hide.hidden}});
  }
  page->page.reset();
  touch_pages(session, {uid});
  return result;
}

}  // namespace

// Adds on pages 7, 7 and 9 give 2. An add followed by a hide on the same page gives 0, because the
// kinds differ.
std::size_t annot_run_length(std::span<const DocOp> ops) {
  if (ops.empty()) return 0;
  const std::size_t kind = ops.front().kind.index();
  const std::optional<PageUid> uid = run_page(ops.front(), kind);
  if (!uid) return 0;
  std::size_t n = 1;
  while (n < ops.size() && run_page(ops[n], kind) == uid) ++n;
  return n >= 2 ? n : 0;
}

// Expects a run measured by annot_run_length: an empty one has no front, and a kind other than add
// or hide makes std::get throw in hide_run.
std::expected<void, std::string> apply_annot_run(pdf::DocSession& session, std::span<const DocOp> run,
                                                 std::vector<DocOp>& inverses) {
  if (std::holds_alternative<op::AddAnnot>(run.front().kind)) return add_run(session, run, inverses);
  return hide_run(session, run, inverses);
}

}  // namespace ostrane::doc
