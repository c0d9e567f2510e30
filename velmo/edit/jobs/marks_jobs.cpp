/*
 * Checks a whole-document edit and records it as one step that a snapshot can undo. Both jobs read
 * the revision before anything changes, then hand over to record_with_snapshot, whose reply uses
 * it to tell which pages were redrawn.
 */
#include "velmo/edit/jobs/marks_jobs.h"

#include <algorithm>

#include "velmo/doc/detach_markups.h"
#include "velmo/edit/history_labels.h"

namespace velmo::edit {
namespace {

namespace op = pdf::op;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

bool has_page(const EngineDoc& doc, std::uint32_t uid) {
  return std::ranges::any_of(doc.pages, [uid](const pdf::PageEntry& page) { return page.uid == uid; });
}

EditResult record_with_snapshot(EngineDoc& doc, std::uint32_t rev, const std::string& label, DocOp operation) {
  // Detaching comes first, so the snapshot that undo restores is taken after the markup
  // annotations were detached.
  if (auto detached = doc::detach_markup_annots(doc); !detached) return fail(detached.error());
  if (auto done = apply_op_with_snapshot(doc, label, std::move(operation)); !done) return fail(done.error());
  return edit_reply(doc, rev, label, kContentOnly, {}, {});
}

}  // namespace

EditResult add_marks_job(DocLookup found, const Marks& marks) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  // All uids are checked before any change: for 2 and 99, the missing 99 refuses the edit with
  // page 2 untouched.
  for (const std::uint32_t uid : marks.uids)
    if (!has_page(doc, uid)) return fail(pdf::kPageNotFound);
  return record_with_snapshot(doc, rev, marks_label(marks), DocOp{op::Marks{marks}});
}

EditResult set_info_job(DocLookup found, const DocInfo& info) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  return record_with_snapshot(doc, doc.revision, set_info_label(), DocOp{op::SetInfo{info}});
}

}  // namespace velmo::edit
