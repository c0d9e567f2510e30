// The document requests: open, close, state, render, edit, save, repair and
// the kept versions.
#include "ostrane/doc/kept_versions.h"
#include "ostrane/doc/save.h"
#include "ostrane/edit/page_edits.h"
#include "ostrane/pdf/engine/open_document.h"
#include "ostrane/pdf/engine/render_page.h"
#include "ostrane/pdf/engine/repair_document.h"
#include "ostrane/pdf/engine/serve.h"
#include "ostrane/session/text_session.h"

namespace ostrane::pdf {

using velmo::pdf::send_reply;

void serve(Engine& engine, request::Open& r) { send_reply(r.reply, open_document(engine, r.path, r.password)); }

// Close has no reply slot, so an unknown document is passed over silently and an error from ending
// the text edit is dropped. The text edit must end first, while the session still exists.
void serve(Engine& engine, request::Close& r) {
  auto session = find_doc(engine, r.doc);
  if (!session) return;
  (void)end_text_session(**session);
  // The removed session comes back as an owning pointer that is not kept, so it is destroyed here
  // and `session` must not be used afterwards.
  remove_doc(engine, r.doc);
}

void serve(Engine& engine, request::State& r) {
  with_doc(engine, r, [](DocSession& session) -> EngineResult<DocState> { return build_doc_state(session); });
}

void serve(Engine& engine, request::Render& r) {
  // Asked before the document is looked up, so a render no longer wanted costs no drawing, and it
  // answers "skipped" even if the document has been closed meanwhile.
  if (engine.wanted->render_skipped(r.doc, r.thumb, r.uid, r.instant)) {
    send_reply(r.reply, std::unexpected(std::string("skipped")));
    return;
  }
  with_doc(engine, r, [&](DocSession& session) { return render_page_bitmap(session, r.uid, r.width, r.rect); });
}

namespace {

std::expected<DocState, std::string> apply_edit(DocSession& session, Edit edit) {
  // An open text edit is ended before any other edit. If that fails, the new edit is not applied.
  if (auto ended = end_text_session(session); !ended) return std::unexpected(ended.error());
  if (auto applied = edit_document(session, std::move(edit)); !applied) return std::unexpected(applied.error());
  return build_doc_state(session);
}

// Copies pages of `from` (which may be `doc` itself) into `doc` at `at` as
// one history step, and answers the target's new state. The source is taken
// out of the engine meanwhile, so that the two documents are never one.
std::expected<DocState, std::string> paste_pages_edit(Engine& engine, DocId from, DocId doc,
                                                      std::vector<PageUid> uids, std::uint64_t at) {
  // Taking the source out would take the target out too, so a paste within one document passes the
  // same session as both.
  if (from == doc) {
    auto target = find_doc(engine, doc);
    if (!target) return std::unexpected(target.error());
    if (auto pasted = edit::paste_pages(**target, **target, uids, at); !pasted) return std::unexpected(pasted.error());
    return build_doc_state(**target);
  }
  std::unique_ptr<DocSession> source = remove_doc(engine, from);
  // Nothing was removed in this case, so there is nothing to put back.
  if (!source) return std::unexpected(std::string("the source document is closed"));
  // The early returns leave only this lambda, so each of them still reaches insert_doc below.
  // Returning from the function itself would destroy the source session, which `source` alone owns
  // at this point.
  auto result = [&]() -> std::expected<DocState, std::string> {
    auto target = find_doc(engine, doc);
    if (!target) return std::unexpected(target.error());
    if (auto ended = end_text_session(**target); !ended) return std::unexpected(ended.error());
    if (auto pasted = edit::paste_pages(**target, *source, uids, at); !pasted) return std::unexpected(pasted.error());
    return build_doc_state(**target);
  }();
  // Goes back under its old id, so requests that name the source still find it.
  insert_doc(engine, from, std::move(source));
  return result;
}


}  // namespace

void serve(Engine& engine, request::Edit& r) {
  // A paste involves two documents and the engine's table, so it is picked out before with_doc,
  // which hands over a single session.
  if (auto paste = paste_pages_of(r.edit)) {
    send_reply(r.reply, paste_pages_edit(engine, paste->from, r.doc, std::move(paste->uids), paste->at));
    return;
  }
  with_doc(engine, r, [&](DocSession& session) { return apply_edit(session, std::move(r.edit)); });
}

void serve(Engine& engine, request::Save& r) {
  // Ends an open text edit before the save. Its error is dropped and the save goes on; a closed
  // document is answered by with_doc.
  if (auto session = find_doc(engine, r.doc)) (void)end_text_session(**session);
  with_doc(engine, r, [&](DocSession& session) {
    return doc::save_pdf(session, doc::SaveRequest{r.dest, r.copy, r.lock}, engine.versions_dir, engine.qpdf);
  });
}

void serve(Engine& engine, request::Repair& r) { send_reply(r.reply, repair_document(engine, r.path)); }

// Works from a path and the versions folder, so no document needs to be open.
void serve(Engine& engine, request::ForgetVersions& r) {
  send_reply(r.reply, doc::forget_versions(r.path, engine.versions_dir));
}

}  // namespace ostrane::pdf
