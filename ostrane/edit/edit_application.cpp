// Applying one edit to an open document: each kind's checks, its history
// label, the operation it builds and how the step is recorded.
#include <algorithm>

#include <fmt/format.h>

#include "ostrane/doc/doc_operations.h"
#include "ostrane/doc/field_operations.h"
#include "ostrane/doc/hidden_info.h"
#include "ostrane/doc/optimize_preview.h"
#include "ostrane/doc/recognised_text.h"
#include "ostrane/edit/annot_duplicate.h"
#include "ostrane/edit/annot_edits.h"
#include "ostrane/edit/document_history.h"
#include "ostrane/edit/edit_model.h"
#include "ostrane/edit/page_edits.h"
#include "ostrane/edit/picture_pages.h"
#include "ostrane/edit/redaction_edits.h"
#include "ostrane/session/page_helpers.h"
#include "velmo/base/file_read.h"
#include "velmo/doc/extra.h"
#include "velmo/edit/jobs/document_jobs.h"
#include "velmo/edit/jobs/page_structure_jobs.h"
#include "velmo/edit_records/edit_checks.h"

namespace ostrane::pdf {

namespace kind = edit::kind;
using Applied = std::expected<void, std::string>;

namespace {

constexpr const char* kNeedsOnePage = "a PDF needs at least one page";
// The answer for PastePages, which needs a second document while `apply_change` has only one
// session. It comes back as an ordinary error and the session is not touched.
constexpr const char* kHandledByWorker = "handled by the worker";

// Depends on the template parameter, so the `static_assert` at the end of `apply_change` is judged
// only for a kind that no branch takes. A plain `false` there could fail the build even with every
// kind handled.
template <class>
constexpr bool kUnhandledKind = false;

Applied delete_pages(DocSession& session, const kind::Delete& remove) {
  // Refused before anything changes: three uids against a three-page document stop here, two of
  // the three go through.
  if (remove.uids.size() >= session.pages.size()) return std::unexpected(std::string(kNeedsOnePage));
  return apply_op_with_history(session, edit::counted_label("Delete", remove.uids.size()),
                               DocOp{op::RemovePages{remove.uids}});
}

// Works out every box before the one operation is applied, so margins that are refused on the last
// page leave the earlier pages uncropped too.
Applied crop(DocSession& session, const kind::Crop& crop) {
  op::Crop boxes;
  for (PageUid uid : crop.uids) {
    auto loaded = doc::load_page_by_uid(session, uid);
    if (!loaded) {
      // A page that is no longer in the document is skipped, while any other load error ends the
      // whole edit. With uids 4, 9 and 5 and page 9 gone, boxes are built for 4 and 5.
      if (loaded.error() == kPageNotFound) continue;
      return std::unexpected(loaded.error());
    }
    // `position` is the page's index in `session.pages`, where its width and height are kept; the
    // uid itself is not an index.
    const PageInfo& page = session.pages[loaded->position];
    auto box = velmo::edit::crop_box_from_margins(loaded->view, page.w, page.h, crop.margins);
    if (!box) return std::unexpected(box.error());
    // The two lists are filled in step: entry i of `boxes` belongs to entry i of `uids`. A skipped
    // page must add to neither, or later boxes would land on the wrong pages.
    boxes.uids.push_back(uid);
    boxes.boxes.push_back(*box);
  }
  return apply_op_with_history(session, edit::counted_label("Crop", crop.uids.size()), DocOp{std::move(boxes)});
}

// Like `crop`, but the margins are measured on each page instead of coming with the request. Here
// a page that cannot be found fails the edit rather than being skipped.
Applied crop_to_content(DocSession& session, const kind::CropToContent& tighten) {
  op::Crop boxes;
  for (PageUid uid : tighten.uids) {
    auto loaded = doc::load_page_by_uid(session, uid);
    if (!loaded) return std::unexpected(loaded.error());
    const PageInfo& page = session.pages[loaded->position];
    auto margins = velmo::doc::white_margins(session.pdf, session.form_handle(), loaded->get(), page.w, page.h,
                                             tighten.pad);
    if (!margins) return std::unexpected(margins.error());
    // A page is skipped only when every margin is below the smallest one worth cutting; a single
    // margin at or above `kSmallestMargin` keeps it in, and the box is then made from all its
    // margins.
    if (std::ranges::all_of(*margins, [](float m) { return m < velmo::doc::kSmallestMargin; })) continue;
    // A page that the crop would leave almost nothing of is passed over.
    auto box = velmo::edit::crop_box_from_margins(loaded->view, page.w, page.h, *margins);
    if (!box) continue;
    boxes.uids.push_back(uid);
    boxes.boxes.push_back(*box);
  }
  // Counts the pages that will be cropped, not those asked for: five uids with two skipped give
  // "Remove white margins on 3 pages".
  const std::size_t n = boxes.uids.size();
  // Reached when every page was skipped or none was given. An error here keeps a step that changes
  // nothing out of the history.
  if (n == 0) return std::unexpected(std::string("there are no white margins to remove"));
  const std::string label = n == 1 ? "Remove white margins" : fmt::format("Remove white margins on {} pages", n);
  return apply_op_with_history(session, label, DocOp{std::move(boxes)});
}

// Deleting sets the annotation's hidden flag instead of taking it out of the page, so the
// operation carries just the page, the id and the flag, and no copy of the annotation.
Applied delete_annot(DocSession& session, const kind::DeleteAnnot& remove) {
  // The request names the annotation by a string, while the operation needs the id that this
  // lookup returns. A failed lookup ends the edit before anything is applied.
  auto id = edit::find_annot_by_id(session, remove.uid, remove.id);
  if (!id) return std::unexpected(id.error());
  return apply_op_with_history(session, "Delete comment", DocOp{op::SetAnnotHidden{remove.uid, *id, true}});
}

// The new id is drawn here and stored in the operation, so the recorded step names the same
// annotation that was placed.
Applied add_annot(DocSession& session, const kind::AddAnnot& add) {
  return apply_op_with_history(session, edit::add_label(add.spec),
                               DocOp{op::AddAnnot{add.uid, edit::new_annot_id(session), add.spec}});
}

Applied add_annots(DocSession& session, const kind::AddAnnots& add) {
  // All the additions go into one batch and so make one history step: an annotation placed on
  // twelve pages is taken away by a single undo. Each item still gets an id of its own.
  op::Batch batch;
  for (const auto& [uid, spec] : add.items)
    batch.ops.push_back(DocOp{op::AddAnnot{uid, edit::new_annot_id(session), spec}});
  return apply_op_with_history(session, "Add to every page", DocOp{std::move(batch)});
}

Applied duplicate_annot(DocSession& session, const kind::DuplicateAnnot& copy) {
  auto id = edit::find_annot_by_id(session, copy.uid, copy.id);
  if (!id) return std::unexpected(id.error());
  auto spec = edit::duplicate_annot(session, copy.uid, *id);
  if (!spec) return std::unexpected(spec.error());
  // `duplicate_annot` answers on two levels: an error when it fails, or success with an empty
  // value when there is no copy to be had. The second becomes its own message, and only after both
  // checks may `**spec` be read.
  if (!*spec) return std::unexpected(std::string(edit::kCannotDuplicate));
  // The copy is moved by 12 both ways so that it does not lie exactly over its original, and it
  // gets a fresh id.
  return apply_op_with_history(
      session, "Duplicate",
      DocOp{op::AddAnnot{copy.uid, edit::new_annot_id(session), edit::offset_annot_spec(std::move(**spec), 12, 12)}});
}

// Replacing hides the old annotation and adds a new one with a new id. Both operations share a
// batch, since as separate steps one undo would remove the new text without bringing back the old.
Applied replace_annot(DocSession& session, const kind::ReplaceAnnot& replace) {
  auto id = edit::find_annot_by_id(session, replace.uid, replace.id);
  if (!id) return std::unexpected(id.error());
  op::Batch batch;
  batch.ops.push_back(DocOp{op::SetAnnotHidden{replace.uid, *id, true}});
  batch.ops.push_back(DocOp{op::AddAnnot{replace.uid, edit::new_annot_id(session), replace.spec}});
  return apply_op_with_history(session, "Edit text", DocOp{std::move(batch)});
}

Applied update_annot(DocSession& session, const kind::UpdateAnnot& update) {
  auto id = edit::find_annot_by_id(session, update.uid, update.id);
  if (!id) return std::unexpected(id.error());
  // The rectangle starts empty because the request gives it in view coordinates, which must be
  // converted first. The other four values pass through as they came, and an absent one stays
  // absent in the patch.
  op::AnnotPatch patch{std::nullopt, update.color, update.contents, update.status, update.replies};
  if (update.rect) {
    // Converted before the operation is built, so a rectangle that cannot be mapped to the page
    // fails the edit with colour, contents and the rest unchanged as well.
    auto box = edit::view_rect_to_pdf(session, update.uid, *update.rect);
    if (!box) return std::unexpected(box.error());
    patch.rect = *box;
  }
  return apply_op_with_history(session, edit::update_label(update),
                               DocOp{op::UpdateAnnot{update.uid, *id, std::move(patch)}});
}

Applied set_security(DocSession& session, const kind::SetSecurity& security) {
  // Only the label is chosen here: a plan that neither keeps nor removes the security is named as
  // protecting with a password.
  const char* label = std::holds_alternative<velmo::edit::KeepSecurity>(security.plan)     ? "Keep security"
                      : std::holds_alternative<velmo::edit::RemoveSecurity>(security.plan) ? "Remove password"
                                                                                            : "Protect with password";
  return apply_op_with_history(session, label, DocOp{op::SetSecurity{velmo::edit::save_plan(security.plan)}});
}

Applied set_optimize(DocSession& session, const kind::SetOptimize& optimize) {
  // Stays empty when the request carries no optimise choice, and the empty value is recorded like
  // any other. The same edit therefore both sets the option and clears it.
  std::optional<Optimize> choice;
  if (optimize.optimize) choice = Optimize{optimize.optimize->linearize};
  return apply_op_with_history(session, "Optimise on save", DocOp{op::SetOptimize{choice}});
}

// One step for every page that got words; pages without any are passed over.
Applied add_ocr_text(DocSession& session, const kind::AddOcrText& ocr) {
  // Only pages with words count for the label: of ten pages sent, seven with words give "Recognise
  // text on 7 pages", although the operation receives all ten.
  const auto n = std::ranges::count_if(ocr.pages, [](const auto& page) { return !page.words.empty(); });
  if (n == 0) return std::unexpected(std::string("no text was found on those pages"));
  const std::string label = n == 1 ? "Recognise text" : fmt::format("Recognise text on {} pages", n);
  return edit::apply_op_with_snapshot(session, label, DocOp{op::AddOcrText{ocr.pages}});
}

Applied scan_text(DocSession& session, const kind::ScanText& scan) {
  // An empty scan is refused before `apply_op_with_snapshot` is called, so it leaves no step
  // behind.
  if (scan.scan.lines.empty()) return std::unexpected(std::string(doc::kNoTextThere));
  return edit::apply_op_with_snapshot(session, "Make scanned text editable", DocOp{op::ScanText{scan.scan}});
}

Applied attach(DocSession& session, const kind::Attach& attach) {
  // The file is read whole now and its bytes travel in the operation, so the recorded step does
  // not depend on the file still being on disk.
  auto bytes = velmo::pdf::read_whole_file(attach.path);
  if (!bytes) return std::unexpected(bytes.error());
  std::string name = std::filesystem::path(attach.path).filename().string();
  // `filename()` is empty for a path that ends in a separator, and the attachment needs a name all
  // the same.
  if (name.empty()) name = "attachment";
  // Must be built before `name` is moved into the operation below; afterwards the label could lose
  // the name.
  const std::string label = "Attach " + name;
  return apply_op_with_history(session, label, DocOp{op::Attach{std::move(name), std::move(*bytes)}});
}

Applied set_field(DocSession& session, const kind::SetField& fill) {
  // Built once up front, because each of the three ways of applying it below takes the same
  // operation and differs only in how it is undone.
  DocOp operation{op::SetField{fill.uid, static_cast<std::uint32_t>(fill.index), fill.value}};
  const auto* choice = std::get_if<velmo::edit::FieldChoice>(&fill.value);
  if (!choice) return apply_op_with_history(session, "Fill field", std::move(operation));
  // Read before the operation overwrites the old choice. The `std::get` below counts on the state
  // being a `FieldChoice` like the requested value; another alternative would throw
  // `std::bad_variant_access`.
  auto now = doc::read_field_state(session, fill.uid, fill.index, fill.value);
  if (!now) return std::unexpected(now.error());
  // Choosing where nothing was chosen cannot be undone through the form
  // filler, which cannot clear a choice exactly: a snapshot undoes it.
  if (std::get<velmo::edit::FieldChoice>(*now).selected.empty())
    return edit::apply_op_with_snapshot(session, "Fill field", std::move(operation));
  // Something was chosen before, so the operation's own inverse can choose it again and no
  // snapshot is needed.
  return apply_op_with_history(session, "Fill field", std::move(operation));
}

Applied set_fields(DocSession& session, const kind::SetFields& fills) {
  // An empty list would otherwise be recorded as a step called "Fill 0 fields".
  if (fills.items.empty()) return std::unexpected(std::string("there are no matching empty fields"));
  op::Batch batch;
  for (const auto& item : fills.items)
    batch.ops.push_back(DocOp{op::SetField{item.uid, static_cast<std::uint32_t>(item.index), item.value}});
  const std::size_t n = fills.items.size();
  // One batch, one step: three items give "Fill 3 fields" and a single item gives "Fill 1 field".
  return apply_op_with_history(session, fmt::format("Fill {} field{}", n, n == 1 ? "" : "s"), DocOp{std::move(batch)});
}

// An encrypted document is refused before the snapshot, so that the refusal
// leaves even the page revisions as they were.
Applied remove_hidden_info(DocSession& session, const kind::Sanitize& sanitize) {
  if (session.encrypted) return std::unexpected(std::string(doc::kProtectedNoHiddenInfo));
  return edit::apply_op_with_snapshot(session, "Remove hidden information", DocOp{op::Sanitize{sanitize.opts}});
}

// Recorded only when a picture changed; the snapshot taken first undoes it.
Applied shrink_images(DocSession& session, const kind::ShrinkImages& shrink) {
  // Taken by hand rather than through `apply_op_with_snapshot`, because whether to record a step
  // depends on the count that the shrinking returns.
  auto snapshot = edit::take_snapshot(session);
  if (!snapshot) return std::unexpected(snapshot.error());
  auto count = doc::shrink_doc_images(session, shrink.shrink.dpi, shrink.shrink.quality);
  // A failure may come after some pictures have changed, so the document is put back. The result
  // of the restore is dropped, and the caller gets the shrinking error.
  if (!count) (void)restore_snapshot(session, *snapshot);
  if (count && *count > 0)
    edit::push_doc_history(session, {"Make pictures smaller", DocOp{op::ShrinkImages{shrink.shrink.dpi, shrink.shrink.quality}},
                                     DocOp{op::RestoreSnapshot{*snapshot}}});
  // Runs on all three outcomes, failed, nothing changed and recorded, which is why both error
  // returns wait until after it.
  history_page_refs(session);
  if (!count) return std::unexpected(count.error());
  // Zero changed pictures is reported as an error so that the user learns why nothing happened; no
  // step was pushed in that case.
  if (*count == 0) return std::unexpected(std::string("no pictures are above that resolution"));
  return {};
}

// The step's label names the most prominent thing the marks add.
std::string marks_label(const velmo::edit::Marks& marks) {
  // A header or footer decides the label whatever else is added: a header with a watermark is
  // still "Add header and footer".
  if (marks.header || marks.footer) return "Add header and footer";
  if (marks.watermark && !marks.background) return "Add watermark";
  if (marks.background && !marks.watermark) return "Add page background";
  return "Add header and footer";
}

Applied insert_image_data(DocSession& session, const kind::InsertImageData& pasted) {
  auto bytes = velmo::edit::decode_picture_data(pasted.data, edit::kBadImageData);
  if (!bytes) return std::unexpected(bytes.error());
  // The view does not own the picture data. `bytes` has to outlive the call below, which it does
  // as a local of this function.
  const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return edit::paste_image_page(session, view, edit::insertion_point(session, pasted.at), "Paste image");
}

// The kinds that change pages, annotations or what saving applies.
Applied apply_change(DocSession& session, const edit::Edit& change) {
  // The lambda is compiled once for each kind in the variant, and `if constexpr` keeps just the
  // matching branch. The stated return type is needed because some branches return
  // `std::unexpected` and others `Applied`. A kind added to the variant without a branch stops the
  // build.
  return std::visit(
      [&](const auto& k) -> Applied {
        using K = std::decay_t<decltype(k)>;
        // Kinds that need no lookup or check build their operation inline. Which function receives
        // it decides the undo: `apply_op_with_history` records the operation's inverse,
        // `apply_op_with_snapshot` relies on a snapshot.
        if constexpr (std::is_same_v<K, kind::Rotate>)
          return apply_op_with_history(session, edit::counted_label("Rotate", k.uids.size()),
                                       DocOp{op::Rotate{k.uids, k.quarter_turns}});
        else if constexpr (std::is_same_v<K, kind::Delete>) return delete_pages(session, k);
        else if constexpr (std::is_same_v<K, kind::Reorder>)
          return apply_op_with_history(session, "Move pages", DocOp{op::Reorder{k.order}});
        else if constexpr (std::is_same_v<K, kind::InsertBlank>) return edit::insert_blank_page(session, k);
        else if constexpr (std::is_same_v<K, kind::InsertFiles>) return edit::insert_files(session, k);
        else if constexpr (std::is_same_v<K, kind::Duplicate>) return edit::duplicate_pages(session, k.uids);
        else if constexpr (std::is_same_v<K, kind::ReplacePages>) return edit::replace_pages(session, k);
        else if constexpr (std::is_same_v<K, kind::InsertImageData>) return insert_image_data(session, k);
        else if constexpr (std::is_same_v<K, kind::Crop>) return crop(session, k);
        else if constexpr (std::is_same_v<K, kind::CropToContent>) return crop_to_content(session, k);
        else if constexpr (std::is_same_v<K, kind::AddAnnot>) return add_annot(session, k);
        else if constexpr (std::is_same_v<K, kind::AddAnnots>) return add_annots(session, k);
        else if constexpr (std::is_same_v<K, kind::DuplicateAnnot>) return duplicate_annot(session, k);
        else if constexpr (std::is_same_v<K, kind::ReplaceAnnot>) return replace_annot(session, k);
        else if constexpr (std::is_same_v<K, kind::DeleteAnnot>) return delete_annot(session, k);
        else if constexpr (std::is_same_v<K, kind::UpdateAnnot>) return update_annot(session, k);
        else if constexpr (std::is_same_v<K, kind::SetField>) return set_field(session, k);
        else if constexpr (std::is_same_v<K, kind::SetFields>) return set_fields(session, k);
        else if constexpr (std::is_same_v<K, kind::SetSecurity>) return set_security(session, k);
        else if constexpr (std::is_same_v<K, kind::SetOptimize>) return set_optimize(session, k);
        else if constexpr (std::is_same_v<K, kind::Flatten>)
          return edit::apply_op_with_snapshot(session, "Flatten", DocOp{op::Flatten{}});
        else if constexpr (std::is_same_v<K, kind::Attach>) return attach(session, k);
        else if constexpr (std::is_same_v<K, kind::Detach>)
          return apply_op_with_history(session, "Remove " + k.name, DocOp{op::Detach{k.name}});
        else if constexpr (std::is_same_v<K, kind::SetOutline>)
          return edit::apply_op_with_snapshot(session, "Edit bookmarks", DocOp{op::SetOutline{k.items}});
        else if constexpr (std::is_same_v<K, kind::SetLabels>)
          return edit::apply_op_with_snapshot(session, "Number pages", DocOp{op::SetLabels{k.ranges}});
        else if constexpr (std::is_same_v<K, kind::AddMarks>)
          return edit::apply_op_with_snapshot(session, marks_label(k.marks), DocOp{op::AddMarks{k.marks}});
        else if constexpr (std::is_same_v<K, kind::AddFields>)
          return edit::apply_op_with_snapshot(session, "Make form fillable", DocOp{op::AddFields{k.fields}});
        else if constexpr (std::is_same_v<K, kind::SetInfo>)
          return edit::apply_op_with_snapshot(session, "Change document details", DocOp{op::SetInfo{k.info}});
        else if constexpr (std::is_same_v<K, kind::AddRedactions>) return edit::add_redactions(session, k);
        else if constexpr (std::is_same_v<K, kind::RemoveRedactions>) return edit::remove_redactions(session);
        else if constexpr (std::is_same_v<K, kind::ApplyRedactions>) return edit::apply_redactions(session, k);
        else if constexpr (std::is_same_v<K, kind::Sanitize>) return remove_hidden_info(session, k);
        else if constexpr (std::is_same_v<K, kind::ShrinkImages>) return shrink_images(session, k);
        else if constexpr (std::is_same_v<K, kind::AddOcrText>) return add_ocr_text(session, k);
        else if constexpr (std::is_same_v<K, kind::ScanText>) return scan_text(session, k);
        else if constexpr (std::is_same_v<K, kind::Undo>) return edit::undo_step(session);
        else if constexpr (std::is_same_v<K, kind::Redo>) return edit::redo_step(session);
        else if constexpr (std::is_same_v<K, kind::Travel>) return edit::travel(session, k.by);
        else if constexpr (std::is_same_v<K, kind::PastePages>) return std::unexpected(std::string(kHandledByWorker));
        else static_assert(kUnhandledKind<K>, "every kind of edit is applied here");
      },
      change);
}

}  // namespace

// The `edit::` qualifier matters: without it the name would resolve to this function, which would
// call itself without end.
std::expected<Edit, std::string> read_edit(const velmo::json::JsonValue& value) { return edit::read_edit(value); }

// Lets the caller pick out a paste before calling `edit_document`, which answers that kind with an
// error.
std::optional<PastePages> paste_pages_of(const Edit& change) {
  const auto* paste = std::get_if<kind::PastePages>(&change);
  if (!paste) return std::nullopt;
  return PastePages{paste->from, paste->uids, paste->at};
}

std::expected<void, std::string> edit_document(DocSession& session, Edit change) {
  return apply_change(session, change);
}

// The common path for edits undone by an inverse. The caller has finished its checks by now, since
// a successful call always leaves a history step.
std::expected<void, std::string> apply_op_with_history(DocSession& session, const std::string& label, DocOp op) {
  // Applying comes first because it yields the inverse. If it fails, nothing is pushed and the
  // history stays as it was.
  auto inverse = doc::apply_doc_op_whole(session, op);
  if (!inverse) return std::unexpected(inverse.error());
  // `op` may be moved only now that it has been applied. The step owns both directions, the
  // operation and its inverse.
  edit::push_doc_history(session, {label, std::move(op), std::move(*inverse)});
  history_page_refs(session);
  return {};
}

}  // namespace ostrane::pdf
