/*
 * Places redaction marks, hides them again and applies them, each as one step of the document's
 * history. Adding and finding build a batch of new stamps, while removal resolves each listed mark
 * to an annotation name and hides the stamp of that name. Applying takes two calls:
 * list_marks_for_apply_job detaches the markups and lists the marks, then apply_redactions_job
 * does the removal without detaching anything itself. That last job composes its own undo from a
 * snapshot and the earlier redaction state, because both have to come back together.
 */
#include "velmo/edit/jobs/redaction_jobs.h"

#include <algorithm>
#include <charconv>

#include "velmo/doc/detach_markups.h"
#include "velmo/doc/pages.h"
#include "velmo/doc/pdfium_routines.h"
#include "velmo/doc/redact/apply_redactions.h"
#include "velmo/doc/stamps.h"
#include "velmo/edit/history_labels.h"
#include "velmo/edit/jobs/redaction_jobs_find.h"
#include "velmo/pdf/history.h"

namespace velmo::edit {
namespace {

namespace op = pdf::op;
using doc::redact::RedactionMark;

// The bare unexpected converts to the different result types used here, so one helper serves jobs,
// lists and names alike.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// One new mark: a redact stamp with the next stamp id of the document.
DocOp mark_op(EngineDoc& doc, std::uint32_t uid, std::vector<Rect> rects, std::optional<std::string> label) {
  // The id is part of the operation, so it is drawn while the batch is being built, before a stamp
  // is added.
  return DocOp{op::AddStamps{uid, doc::new_stamp_id(doc), RedactMark{std::move(rects), std::move(label)}}};
}

// Records the batch under its label and answers a reply that keeps markups.
EditResult record_marks(EngineDoc& doc, std::uint32_t rev, const std::string& label, op::Batch batch) {
  if (auto done = apply_op_with_history(doc, label, DocOp{std::move(batch)}); !done) return fail(done.error());
  return edit_reply(doc, rev, label, kContentOnly, {}, {});
}

// Detaching comes before listing because a "#index" id counts annotations on the page: the index
// must match the page as redaction_mark_name will read it.
std::expected<std::vector<RedactionMark>, std::string> detached_marks(EngineDoc& doc) {
  if (auto detached = doc::detach_markup_annots(doc); !detached) return fail(detached.error());
  return doc::redact::redaction_marks_job(doc);
}

// "+12", "-1", "7": a signed 32-bit decimal, nothing else.
std::optional<int> annot_index_of(std::string_view digits) {
  // std::from_chars takes a minus but no plus, so the plus is removed by hand. What follows it may
  // not be another sign: "+12" gives 12, "+-1" and "++1" give nothing.
  const bool plus = digits.starts_with('+');
  if (plus) digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+' || (plus && digits.front() == '-')) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Trailing characters as in "12a" and values too large for an int are both refused.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The lists of the earlier redaction carried into the new one, so that the
// next save still checks for what the first application removed.
void carry_earlier_state(EngineDoc& doc, const std::optional<pdf::RedactionState>& earlier) {
  if (!earlier) return;
  // Merging needs a check on both sides. Regions are simply appended, while strings and marked
  // texts are added only if the new lists do not hold the same text yet.
  if (earlier->check && doc.save.redaction_check) {
    pdf::RedactionCheck& now = *doc.save.redaction_check;
    now.regions.insert(now.regions.end(), earlier->check->regions.begin(), earlier->check->regions.end());
    for (const pdf::CheckString& s : earlier->check->strings)
      if (std::none_of(now.strings.begin(), now.strings.end(), [&](const auto& n) { return n.text == s.text; }))
        now.strings.push_back(s);
    for (const std::string& t : earlier->check->marked_texts)
      if (std::find(now.marked_texts.begin(), now.marked_texts.end(), t) == now.marked_texts.end())
        now.marked_texts.push_back(t);
  }
  if (earlier->report && doc.save.redaction) {
    // The counts add up, so 3 marks applied earlier and 2 now are reported as 5. `original` is
    // taken from the earlier report and replaces the one just made.
    doc.save.redaction->marks += earlier->report->marks;
    doc.save.redaction->original = earlier->report->original;
  }
}

}  // namespace

EditResult add_redactions_job(DocLookup found, const std::vector<RedactItem>& items) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  // Every uid is looked up before the document is touched, so one unknown page refuses the whole
  // request with the markups still in place.
  for (const RedactItem& item : items)
    if (auto index = doc::page_index_of(doc, item.uid); !index) return fail(index.error());
  if (auto detached = doc::detach_markup_annots(doc); !detached) return fail(detached.error());
  op::Batch batch;
  for (const RedactItem& item : items) batch.ops.push_back(mark_op(doc, item.uid, item.rects, item.label));
  return record_marks(doc, rev, mark_for_redaction_label(items.size()), std::move(batch));
}

EditResult find_and_redact_job(DocLookup found, const RedactFind& find, const std::optional<std::string>& label) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  // The search runs ahead of the detaching, so a bad expression or an empty result leaves the
  // document as it was.
  auto places = find_redaction_places(doc, find);
  if (!places) return fail(places.error());
  if (places->empty()) return fail(kNothingFoundToRedact);
  if (auto detached = doc::detach_markup_annots(doc); !detached) return fail(detached.error());
  op::Batch batch;
  for (RedactHit& hit : *places) batch.ops.push_back(mark_op(doc, hit.uid, std::move(hit.rects), label));
  // The loop moved the rectangles out of the hits but left the hits in the list, so its size is
  // still the number of marks.
  return record_marks(doc, rev, mark_for_redaction_label(places->size()), std::move(batch));
}

std::expected<std::string, std::string> redaction_mark_name(EngineDoc& doc, std::uint32_t uid,
                                                            const std::string& id) {
  // A real name is returned without a look at the page; the two callers here take their ids from,
  // or check them against, a fresh listing.
  if (!id.starts_with('#')) return id;
  const std::optional<int> index = annot_index_of(std::string_view(id).substr(1));
  if (!index) return fail(kMarkGone);
  std::string name = doc::new_stamp_id(doc);
  const pdfium::Pdfium& pdf = doc.pdf;
  auto page_index = doc::page_index_of(doc, uid);
  if (!page_index) return fail(page_index.error());
  auto page = pdfium::load_page(pdf, doc.handle(), *page_index);
  if (!page) return fail(page.error());
  auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page->get(), *index));
  // The index may be out of range or belong to another kind of annotation; both count as the mark
  // being gone.
  if (!annot || !doc::redact::is_redact_annot(pdf, annot.get())) return fail(kMarkGone);
  // The hide operation finds its stamp by page and name, so a nameless mark must get its name
  // before that operation is built. This is a direct write to the annotation and not a recorded
  // operation.
  doc::set_annot_string(pdf, annot.get(), "NM", name);
  return name;
}

EditResult unmark_job(DocLookup found, std::uint32_t uid, const std::string& id) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  auto marks = detached_marks(doc);
  if (!marks) return fail(marks.error());
  // Page and id are compared together, since a "#2" on one page is a different mark from a "#2" on
  // another.
  if (std::none_of(marks->begin(), marks->end(), [&](const RedactionMark& m) { return m.uid == uid && m.id == id; }))
    return fail(kMarkGone);
  auto name = redaction_mark_name(doc, uid, id);
  if (!name) return fail(name.error());
  const std::string label = unmark_label();
  if (auto done = apply_op_with_history(doc, label, DocOp{op::SetStampHidden{uid, *name, true}}); !done)
    return fail(done.error());
  return edit_reply(doc, rev, label, kContentOnly, {}, {});
}

EditResult remove_redactions_job(DocLookup found) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  auto marks = detached_marks(doc);
  if (!marks) return fail(marks.error());
  if (marks->empty()) return fail(kNoRedactionMarks);
  op::Batch batch;
  // Naming a mark neither adds nor removes an annotation, so the remaining "#index" ids stay valid
  // through the loop. Nothing is hidden until the finished batch is applied.
  for (const RedactionMark& mark : *marks) {
    auto name = redaction_mark_name(doc, mark.uid, mark.id);
    if (!name) return fail(name.error());
    batch.ops.push_back(DocOp{op::SetStampHidden{mark.uid, *name, true}});
  }
  return record_marks(doc, rev, remove_redactions_label(marks->size()), std::move(batch));
}

pdf::EngineResult<std::vector<RedactionMark>> list_marks_for_apply_job(DocLookup found) {
  if (!found) return fail(found.error());
  return detached_marks(**found);
}

EditResult apply_redactions_job(DocLookup found, std::shared_ptr<const pdf::RedactionInput> texts, Colour color,
                                bool clean) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  // Snapshot, page list and earlier redaction state are all gathered before the operation runs; a
  // failure is rolled back from them.
  auto snapshot = pdf::take_snapshot(doc);
  if (!snapshot) return fail(snapshot.error());
  std::vector<pdf::PageEntry> pages_before = doc.pages;
  std::optional<pdf::RedactionState> earlier = doc::redact::take_redaction_state(doc);
  DocOp redo{op::ApplyRedactions{std::move(texts), color, clean}};
  // Applied directly and not through apply_op_with_history, because the history entry below needs
  // an undo made of two operations.
  if (auto applied = doc::apply_doc_op(doc, redo); !applied) {
    (void)pdf::roll_back_failed_step(doc, *snapshot, std::move(pages_before));
    doc::redact::set_redaction_state(doc, std::move(earlier));
    pdf::history_page_refs(doc);
    return fail(applied.error());
  }
  // Must come before `earlier` is moved into the undo batch.
  carry_earlier_state(doc, earlier);
  const std::string label = apply_redactions_label();
  op::Batch undo;
  // Undo restores the document from the snapshot, then sets the redaction state that was in force
  // before this job.
  undo.ops.push_back(DocOp{op::RestoreSnapshot{*snapshot}});
  undo.ops.push_back(DocOp{op::SetRedactionState{std::move(earlier)}});
  pdf::push_doc_history(doc, pdf::DocHistoryEntry{label, std::move(redo), DocOp{std::move(undo)}});
  pdf::history_page_refs(doc);
  if (!doc.save.redaction) return fail(doc::redact::kNoRedactionMarks);
  return edit_reply(doc, rev, label, kPagesChanged, {}, {});
}

}  // namespace velmo::edit
