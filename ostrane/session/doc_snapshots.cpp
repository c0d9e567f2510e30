/*
 * Turns the open document into bytes kept in the session's snapshot list, and such bytes back into
 * the open document. Restoring first keeps the present state, so that a restore can itself be
 * undone.
 */
#include "ostrane/session/doc_snapshots.h"

#include <set>
#include <utility>

#include "ostrane/session/page_helpers.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace ostrane::pdf {

std::expected<std::size_t, std::string> take_snapshot(DocSession& session) {
  auto bytes = velmo::pdfium::save_document(session.pdf, session.handle());
  if (!bytes) return std::unexpected(bytes.error());
  return session.snapshots.keep(std::move(*bytes));
}

std::expected<std::size_t, std::string> restore_snapshot(DocSession& session, std::size_t index) {
  auto before = take_snapshot(session);
  if (!before) return std::unexpected(before.error());
  auto bytes = session.snapshots.bytes(index);
  if (!bytes) return std::unexpected(bytes.error());
  auto loaded = velmo::pdfium::load_document(session.pdf, std::move(*bytes), session.password);
  if (!loaded) return std::unexpected(loaded.error().text);
  // The page list is kept and matched to the document by position, so a copy with 4 pages cannot
  // serve a list of 5.
  if (session.pdf->FPDF_GetPageCount(loaded->get()) != static_cast<int>(session.pages.size()))
    return std::unexpected(std::string(kSnapshotMismatch));
  doc::put_document_in_place(session, std::move(*loaded));
  return *before;
}

void history_page_refs(DocSession& session) {
  std::set<std::size_t> referenced = session.history.referenced_snapshots();
  // Before the first update `snapshot` is still its default 0, which must not keep snapshot 0
  // alive.
  if (session.text_edit && session.text_edit->state == TextEditSession::State::snapshot_taken)
    referenced.insert(session.text_edit->snapshot);
  session.snapshots.release_unreferenced(referenced);
}

}  // namespace ostrane::pdf
