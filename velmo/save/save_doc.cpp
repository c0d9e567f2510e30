/*
 * Saves an open document, either by writing only its markups or by writing the whole file.
 * save_doc applies the redaction rule first, then picks the short route when the pages still match
 * the file; otherwise save_in_full fetches the bytes from the engine, writes them, verifies the
 * redaction and updates the session. The session lock is released around the engine calls, so each
 * locked stretch looks the session up again and copes with it having been closed meanwhile.
 */
#include "velmo/save/save_doc.h"

#include <mutex>

#include "velmo/markup/doc_meta.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/save/engine_save_jobs.h"
#include "velmo/save/kept_versions.h"
#include "velmo/save/save_pipeline.h"

namespace velmo::pdf {
namespace fs = std::filesystem;

namespace {

using Result = std::expected<SaveResult, std::string>;

std::string closed() { return std::string(markup::closed_text); }

// False when the session is gone (the error then says so).
std::expected<bool, std::string> pages_unchanged(markup::SessionMap& sessions, DocId doc) {
  std::lock_guard lock(sessions.lock);
  markup::DocSession* session = markup::find_session(sessions, doc);
  if (!session) return std::unexpected(closed());
  // Either sign of change forces a full save: the content flag, which a full save clears, or a
  // page list that differs from the file's.
  return !session->content_dirty && session->page_uids == session->file_page_uids;
}

// Without a redaction origin every target passes. With no dest the save goes to the session's own
// path, so a plain save onto the origin is refused just like an explicit one.
std::expected<void, std::string> redaction_rule(const SaveDocContext& context, DocId doc,
                                                const std::optional<fs::path>& dest) {
  auto origin = redaction_origin(context.engine, doc);
  if (!origin) return std::unexpected(origin.error());
  if (!*origin) return {};
  fs::path target;
  if (dest) {
    target = *dest;
  } else {
    std::lock_guard lock(context.sessions.lock);
    markup::DocSession* session = markup::find_session(context.sessions, doc);
    if (!session) return std::unexpected(closed());
    target = session->path;
  }
  if (same_file_path(target, **origin)) return std::unexpected(std::string(kRedactedSaveAs));
  return {};
}

Result save_in_full(const SaveDocContext& context, DocId doc, const std::optional<fs::path>& dest, bool copy) {
  // Set before the fetch, so a failure here ends the save with nothing written.
  if (context.test_pending) {
    auto set = context.engine.with_doc<bool>(doc, [pending = *context.test_pending](EngineDoc& d) -> EngineResult<bool> {
      d.save.security = pending.security;
      d.save.optimize = pending.optimize;
      d.save.content_rewritten = pending.content_rewritten;
      return true;
    });
    if (!set) return std::unexpected(set.error());
  }
  auto data = fetch_doc_bytes(context.engine, doc, context.lock_signatures, context.qpdf);
  if (!data) return std::unexpected(data.error());
  // Noted before the labels are moved into the request, because the redaction check needs it after
  // the write.
  const bool labels = data->labels.has_value();
  Result written = [&]() -> Result {
    // The session map stays locked for the whole write, qpdf included, so no
    // command sees a session half brought in line with its new file.
    std::lock_guard lock(context.sessions.lock);
    markup::DocSession* session = markup::find_session(context.sessions, doc);
    if (!session) return std::unexpected(closed());
    WriteRequest request;
    request.doc_bytes = std::move(data->bytes);
    request.labels = std::move(data->labels);
    request.dest = dest;
    request.copy = copy;
    request.units = context.units;
    request.versions_root = context.versions_root;
    request.options = std::move(data->options);
    return write_pdf_file(*session, std::move(request), context.markup_steps);
  }();
  // A copy leaves the session as it was, with its dirty flag and undo journal intact.
  if (!written || copy) return written;

  auto verified =
      verify_redaction(context.engine, doc, fs::path(written->path), labels, context.markup_steps.markup_texts);
  // The new file is already in place here, so this error does not undo the write, and
  // content_dirty stays as it was.
  if (!verified) return std::unexpected(verified.error());
  if (verified->removed_info) written->versionsHoldRemoved = versions_of(written->path, context.versions_root);
  written->redaction = verified->report;
  std::lock_guard lock(context.sessions.lock);
  // A session closed since the write is no error: the file is saved, and the result keeps the meta
  // the write gave it.
  if (markup::DocSession* session = markup::find_session(context.sessions, doc)) {
    session->content_dirty = false;
    // After a verified redaction the journal is emptied. The cursor and saved mark return to 0
    // with it, since any other position would lie past the end of the empty list.
    if (verified->verified) {
      markup::MarkupStore& store = session->store;
      store.steps.clear();
      store.cursor = 0;
      store.saved = 0;
      store.history.clear();
      store.future.clear();
    }
    // Taken again after the changes above, because the write computed its meta before them.
    written->meta = markup::doc_meta(*session);
  }
  return written;
}

}  // namespace

Result save_doc(const SaveDocContext& context, DocId doc, const std::optional<fs::path>& dest, bool copy) {
  // Checked ahead of the choice of route, so it binds markup-only saves and copies too.
  if (auto allowed = redaction_rule(context, doc, dest); !allowed) return std::unexpected(allowed.error());
  auto unchanged = pages_unchanged(context.sessions, doc);
  if (!unchanged) return std::unexpected(unchanged.error());
  if (*unchanged && !context.always_in_full)
    return context.write_markups(context.sessions, doc, dest, copy, context.units, context.versions_root);
  return save_in_full(context, doc, dest, copy);
}

}  // namespace velmo::pdf
