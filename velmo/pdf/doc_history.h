// The undo and redo steps of one engine document, and the rule that says
// whether the document differs from the file last saved or opened.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velmo/pdf/doc_op.h"

namespace velmo::pdf {

struct DocHistoryEntry {
  std::string label;
  DocOp redo;
  DocOp undo;
};

struct DocHistory {
  std::vector<DocHistoryEntry> undo;  // oldest first
  std::vector<DocHistoryEntry> redo;  // oldest first
  // Length of `undo` at which the document equals its file; none once that
  // state can no longer be reached (it lay among dropped redo steps).
  std::optional<std::size_t> saved;
  bool started = false;

  void push(DocHistoryEntry entry);
  bool dirty() const;
  // Snapshots the history can still reach: the undo ops of `undo` and the
  // redo ops of `redo`, looking into batches.
  std::set<std::size_t> referenced_snapshots() const;
};

void collect_snapshot_refs(const DocOp& op, std::set<std::size_t>& out);

}  // namespace velmo::pdf
