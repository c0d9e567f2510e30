/*
 * Applies document operations and keeps the undo and redo stacks in step with them. An edit is
 * applied first and recorded only on success, paired with its inverse or with a snapshot restore;
 * travelling moves that entry between the stacks. After a step is recorded, travelled or dropped,
 * history_page_refs runs on the new stacks. Edits then answer through edit_reply, travel through
 * TravelAnswer.
 */
#include "velmo/edit/jobs/job_frame.h"

#include "velmo/doc/pages.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/page_annot_reset.h"
#include "velmo/pdf/page_walkers.h"

namespace velmo::edit {

std::expected<void, std::string> apply_op_with_history(EngineDoc& doc, const std::string& label, DocOp op) {
  auto inverse = doc::apply_doc_op(doc, op);
  if (!inverse) return std::unexpected(inverse.error());
  pdf::push_doc_history(doc, pdf::DocHistoryEntry{label, std::move(op), std::move(*inverse)});
  pdf::history_page_refs(doc);
  return {};
}

std::expected<void, std::string> apply_op_with_snapshot(EngineDoc& doc, const std::string& label, DocOp op) {
  auto snapshot = pdf::take_snapshot(doc);
  if (!snapshot) return std::unexpected(snapshot.error());
  // The page list is copied because applying may change doc.pages, and the roll-back needs the old
  // list along with the snapshot.
  std::vector<pdf::PageEntry> pages_before = doc.pages;
  auto applied = doc::apply_doc_op(doc, op);
  if (!applied) {
    // Whatever the roll-back says, the operation's own error is the answer.
    (void)pdf::roll_back_failed_step(doc, *snapshot, std::move(pages_before));
    pdf::history_page_refs(doc);
    return std::unexpected(applied.error());
  }
  pdf::push_doc_history(doc, pdf::DocHistoryEntry{label, std::move(op), DocOp{pdf::op::RestoreSnapshot{*snapshot}}});
  pdf::history_page_refs(doc);
  return {};
}

EditReply edit_reply(EngineDoc& doc, std::uint32_t rev_threshold, std::string label, std::uint8_t kind,
                     std::set<std::uint32_t> reframed,
                     std::vector<std::pair<std::uint32_t, PageMarkups>> copies) {
  pdf::reset_page_state(doc);
  EditReply reply;
  reply.label = std::move(label);
  reply.frames.reserve(doc.pages.size());
  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    PageGeometry frame;
    // With a threshold of 7, a page at revision 8 is read and one at 7 keeps the default frame. A
    // page that fails to load keeps it too, so frames[i] still belongs to pages[i].
    if (doc.pages[i].rev > rev_threshold) {
      if (auto page = pdfium::load_page(doc.pdf, doc.handle(), static_cast<int>(i)))
        frame = pdf::page_geometry(doc.pdf, page->get());
    }
    reply.frames.push_back(frame);
  }
  reply.pages = doc.pages;
  reply.dirty = doc.history.dirty();
  reply.kind = kind;
  reply.reframed = std::move(reframed);
  reply.copies = std::move(copies);
  return reply;
}

void send_edit_reply(EditReplySlot& slot, EditResult result) { pdf::send_reply(slot, std::move(result)); }

pdf::EngineResult<TravelAnswer> travel_doc_history(EngineDoc& doc, TravelDirection direction) {
  const bool undoing = direction == TravelDirection::undo;
  auto& from = undoing ? doc.history.undo : doc.history.redo;
  auto& to = undoing ? doc.history.redo : doc.history.undo;
  if (from.empty()) return std::unexpected(std::string(undoing ? "nothing to undo" : "nothing to redo"));
  pdf::DocHistoryEntry entry = std::move(from.back());
  from.pop_back();
  // Running one side returns the operation that reverses it. That result replaces the entry's
  // other side, so travelling back later starts from the state reached here.
  auto inverse = doc::apply_doc_op(doc, undoing ? entry.undo : entry.redo);
  if (!inverse) {
    from.push_back(std::move(entry));
    return std::unexpected(inverse.error());
  }
  (undoing ? entry.redo : entry.undo) = std::move(*inverse);
  to.push_back(std::move(entry));
  // This comes before dirty() is read for the answer.
  if (!doc.history.started) {
    doc.history.started = true;
    doc.history.saved = 0;
  }
  pdf::history_page_refs(doc);
  pdf::reset_page_state(doc);
  return TravelAnswer{doc.pages, doc.history.dirty()};
}

void clear_doc_redo(EngineDoc& doc) {
  doc.history.redo.clear();
  pdf::history_page_refs(doc);
}

}  // namespace velmo::edit
