// Where a document stands, as every change reply tells the page: markup
// loading, write block, unsaved changes, and what Undo and Redo would do.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/markup/session.h"

namespace velmo::markup {

struct DocMeta {
  LoadState load;
  std::optional<std::string> readonly;
  bool dirty = false;
  bool canUndo = false;
  bool canRedo = false;
  std::optional<std::string> undoLabel;
  std::optional<std::string> redoLabel;
  std::vector<std::string> history;  // the last 60, oldest first
  std::vector<std::string> future;   // up to 60, the next redo first
};

// Reads the session only; the caller holds the session map's lock.
DocMeta doc_meta(const DocSession& session);

struct RecentLabels {
  std::vector<std::string> history;
  std::vector<std::string> future;
};
RecentLabels recent_history_labels(const std::vector<HistoryLabel>& history,
                                   const std::vector<HistoryLabel>& future);

nlohmann::ordered_json load_state_json(const LoadState& load);
nlohmann::ordered_json doc_meta_json(const DocMeta& meta);

}  // namespace velmo::markup
