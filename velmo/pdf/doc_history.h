// The undo and redo steps of one engine document, and the rule that says
// whether the document differs from the file last saved or opened. The steps'
// operation type is the program's own: the drawing app's `DocOp` here, the
// PDF editor's in its engine.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velmo/pdf/doc_op.h"

namespace velmo::pdf {

template <class Op>
struct BasicDocHistoryEntry {
  std::string label;
  Op redo;
  Op undo;
};

// `collect_snapshot_refs(const Op&, std::set<std::size_t>&)` is found by
// argument-dependent lookup in the operation's own namespace.
template <class Op>
struct BasicDocHistory {
  using Entry = BasicDocHistoryEntry<Op>;
  std::vector<Entry> undo;  // oldest first
  std::vector<Entry> redo;  // oldest first
  // Length of `undo` at which the document equals its file; none once that
  // state can no longer be reached (it lay among dropped redo steps).
  std::optional<std::size_t> saved;
  bool started = false;

  void push(Entry entry) {
    if (!started) {
      saved = 0;
      started = true;
    } else if (saved && *saved > undo.size()) {
      saved.reset();
    }
    undo.push_back(std::move(entry));
    redo.clear();
  }

  bool dirty() const {
    if (!started) return !undo.empty();
    return !saved || *saved != undo.size();
  }

  // Snapshots the history can still reach: the undo ops of `undo` and the
  // redo ops of `redo`, looking into batches.
  std::set<std::size_t> referenced_snapshots() const {
    std::set<std::size_t> out;
    for (const auto& entry : undo) collect_snapshot_refs(entry.undo, out);
    for (const auto& entry : redo) collect_snapshot_refs(entry.redo, out);
    return out;
  }
};

void collect_snapshot_refs(const DocOp& op, std::set<std::size_t>& out);

using DocHistoryEntry = BasicDocHistoryEntry<DocOp>;
using DocHistory = BasicDocHistory<DocOp>;

}  // namespace velmo::pdf
