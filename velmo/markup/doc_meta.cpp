/*
 * Takes a snapshot of a document's standing from its session and writes it as JSON with a fixed
 * member order. doc_meta copies what it needs, so the result no longer depends on the session, and
 * doc_meta_json then works from that copy alone. The newest entry is at the back of both history
 * lists, which decides how labels are picked and ordered.
 */
#include "velmo/markup/doc_meta.h"

#include <algorithm>

namespace velmo::markup {

namespace {
constexpr std::size_t recent_count = 60;

// Serves both lists: the back of history is the step Undo takes next, and the back of future is
// the one Redo takes next.
std::optional<std::string> last_label(const std::vector<HistoryLabel>& list) {
  if (list.empty()) return std::nullopt;
  return list.back().label;
}

// A default-built JSON value is null, so a missing text is written as null and its member stays in
// the object.
nlohmann::ordered_json opt_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json();
}
}  // namespace

RecentLabels recent_history_labels(const std::vector<HistoryLabel>& history,
                                   const std::vector<HistoryLabel>& future) {
  RecentLabels out;
  // The size check comes first because the subtraction is unsigned and would wrap on a short list.
  // With 61 entries it starts at 1.
  const std::size_t from = history.size() > recent_count ? history.size() - recent_count : 0;
  for (std::size_t i = from; i < history.size(); ++i) out.history.push_back(history[i].label);
  for (auto it = future.rbegin(); it != future.rend() && out.future.size() < recent_count; ++it)
    out.future.push_back(it->label);
  return out;
}

DocMeta doc_meta(const DocSession& session) {
  const MarkupStore& store = session.store;
  DocMeta meta;
  meta.load = store.load;
  if (session.write_block) meta.readonly = session.write_block->reason;
  // A saved position that undo and redo can no longer reach keeps the
  // document dirty until it is saved again.
  meta.dirty = !store.saved || *store.saved != store.cursor || session.content_dirty;
  meta.canUndo = !store.history.empty();
  meta.canRedo = !store.future.empty();
  meta.undoLabel = last_label(store.history);
  meta.redoLabel = last_label(store.future);
  auto recent = recent_history_labels(store.history, store.future);
  meta.history = std::move(recent.history);
  meta.future = std::move(recent.future);
  return meta;
}

nlohmann::ordered_json load_state_json(const LoadState& load) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  switch (load.kind) {
    case LoadState::Kind::loading: out["state"] = "loading"; break;
    case LoadState::Kind::ready: out["state"] = "ready"; break;
    case LoadState::Kind::failed:
      out["state"] = "failed";
      out["reason"] = load.reason;
      break;
  }
  return out;
}

nlohmann::ordered_json doc_meta_json(const DocMeta& meta) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["load"] = load_state_json(meta.load);
  out["readonly"] = opt_text(meta.readonly);
  out["dirty"] = meta.dirty;
  out["canUndo"] = meta.canUndo;
  out["canRedo"] = meta.canRedo;
  out["undoLabel"] = opt_text(meta.undoLabel);
  out["redoLabel"] = opt_text(meta.redoLabel);
  out["history"] = meta.history;
  out["future"] = meta.future;
  return out;
}

}  // namespace velmo::markup
