/*
 * Runs each text edit command in two halves: an engine job does the work on the document, then the
 * session map, under its own lock, gets the matching history label and dirty flag. The job's reply
 * says whether a step was pushed and carries the page entries. Begin, update and end build their
 * JSON answer from the session and that reply. Engine step and session label are recorded
 * separately, so a label has to be pushed before the answer is built.
 */
#include "velmo/edit/text_edit/text_edit_commands.h"

#include "velmo/edit/text_edit/apply_text_edit.h"
#include "velmo/edit/text_edit/begin_text_edit.h"
#include "velmo/edit/text_edit/text_blocks.h"
#include "velmo/edit/text_edit/text_edit_session.h"
#include "velmo/edit/write_guard.h"
#include "velmo/markup/markup_change.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/base/json/write.h"

namespace velmo::text_edit {
namespace {

// Looks the session up afresh under the lock, so a document without one gives the closed error and
// no label is pushed.
std::expected<void, std::string> push_edit_text_history(markup::SessionMap& sessions, std::uint32_t doc,
                                                        bool dirty) {
  std::lock_guard lock(sessions.lock);
  markup::DocSession* session = markup::find_session(sessions, doc);
  if (!session) return std::unexpected(std::string(markup::closed_text));
  markup::push_content_label(*session, kEditTextLabel);
  session->content_dirty = dirty;
  return {};
}

nlohmann::ordered_json pages_json(const std::vector<pdf::PageEntry>& pages) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const pdf::PageEntry& page : pages) out.push_back(pdf::page_entry_json(page));
  return out;
}

std::expected<std::string, std::string> build_text_edit_state(markup::SessionMap& sessions, std::uint32_t doc,
                                                              const std::vector<pdf::PageEntry>& pages,
                                                              const TextLayout* layout) {
  std::string delta;
  {
    // The lock covers only the delta, which reads the session; the layout comes from the caller's
    // reply and is written after the lock is released.
    std::lock_guard lock(sessions.lock);
    markup::DocSession* session = markup::find_session(sessions, doc);
    if (!session) return std::unexpected(std::string(markup::closed_text));
    markup::MarkupChange change = markup::markup_change_unchanged(*session);
    change.pages = pages_json(pages);
    delta = markup::markup_change_to_json(change);
  }
  // A null layout, as text_edit_end passes, becomes the JSON literal null. Both parts are already
  // JSON text, so they are joined without quoting.
  const std::string layout_text = layout ? json::write_json(layout_json(*layout)) : "null";
  return "{\"delta\":" + delta + ",\"layout\":" + layout_text + "}";
}

}  // namespace

std::expected<void, std::string> settle_text_edit(const TextEditContext& context, std::uint32_t doc) {
  auto settled = context.engine.with_doc<FinishReply>(
      static_cast<pdf::DocId>(doc), [](pdf::EngineDoc& d) { return finish_text_edit_job(d); });
  if (!settled) {
    // The match is on the message itself: only an engine error equal to markup::closed_text counts
    // as settled, and other errors are passed on.
    if (settled.error() == markup::closed_text) return {};
    return std::unexpected(settled.error());
  }
  // No engine step means no session label, so settling twice in a row adds one label at most.
  if (!settled->changed) return {};
  return push_edit_text_history(context.sessions, doc, settled->dirty);
}

std::expected<nlohmann::ordered_json, std::string> text_blocks(pdf::EngineHandle& engine, std::uint32_t doc,
                                                               std::uint32_t uid) {
  return engine.with_doc<nlohmann::ordered_json>(static_cast<pdf::DocId>(doc),
                                                 [uid](pdf::EngineDoc& d) { return text_blocks_job(d, uid); });
}

std::expected<std::string, std::string> text_edit_begin(const TextEditContext& context, std::uint32_t doc,
                                                        std::uint32_t uid, const std::vector<std::uint32_t>& objects) {
  if (auto refused = edit::doc_session(context.sessions, doc)) return std::unexpected(std::move(*refused));
  if (auto settled = settle_text_edit(context, doc); !settled) return std::unexpected(settled.error());
  auto begun = context.engine.with_doc<LayoutReply>(
      static_cast<pdf::DocId>(doc), [uid, objects](pdf::EngineDoc& d) { return begin_text_edit_job(d, uid, objects); });
  if (!begun) return std::unexpected(begun.error());
  // The begin job can itself report an earlier edit kept as a step. Its label goes in before the
  // state is built, or the delta would lack it.
  if (begun->settled_step)
    if (auto pushed = push_edit_text_history(context.sessions, doc, true); !pushed)
      return std::unexpected(pushed.error());
  return build_text_edit_state(context.sessions, doc, begun->pages, &begun->layout);
}

std::expected<std::string, std::string> text_edit_update(const TextEditContext& context, std::uint32_t doc,
                                                         const std::string& text) {
  auto updated = context.engine.with_doc<LayoutReply>(
      static_cast<pdf::DocId>(doc), [&text](pdf::EngineDoc& d) { return update_text_edit_job(d, text); });
  if (!updated) return std::unexpected(updated.error());
  return build_text_edit_state(context.sessions, doc, updated->pages, &updated->layout);
}

std::expected<std::string, std::string> text_edit_end(const TextEditContext& context, std::uint32_t doc, bool commit) {
  auto ended = context.engine.with_doc<FinishReply>(
      static_cast<pdf::DocId>(doc), [commit](pdf::EngineDoc& d) { return finish_text_edit_job(d, commit); });
  if (!ended) return std::unexpected(ended.error());
  // A cancel, or a commit whose text is back at its start, reports no change and leaves the
  // session's labels and dirty flag alone.
  if (ended->changed)
    if (auto pushed = push_edit_text_history(context.sessions, doc, ended->dirty); !pushed)
      return std::unexpected(pushed.error());
  return build_text_edit_state(context.sessions, doc, ended->pages, nullptr);
}

}  // namespace velmo::text_edit
