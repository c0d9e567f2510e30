#include "ostrane/session/text_session.h"

#include <algorithm>

#include "ostrane/session/doc_snapshots.h"

namespace ostrane::pdf {

std::expected<void, std::string> end_text_session(DocSession& session) {
  if (!session.text_edit) return {};
  TextEditSession edit = std::move(*session.text_edit);
  session.text_edit.reset();
  const velmo::pdfium::Pdfium& pdf = session.pdf;
  // Original objects an update took out of the page belong to no page any
  // more: only we can free them.
  for (FPDF_PAGEOBJECT object : edit.original_objects)
    if (std::ranges::find(edit.placed_objects, object) == edit.placed_objects.end()) pdf->FPDFPageObj_Destroy(object);
  edit.page.reset();
  if (edit.state != TextEditSession::State::snapshot_taken || !edit.applied) return {};
  if (edit.current_text != edit.original_text) {
    session.history.push(DocHistoryEntry{"Edit text", no_op(), DocOp{op::RestoreSnapshot{edit.snapshot}}});
    session.save.content_rewritten = true;
    return {};
  }
  if (auto restored = restore_snapshot(session, edit.snapshot); !restored) return std::unexpected(restored.error());
  history_page_refs(session);
  return {};
}

}  // namespace ostrane::pdf
