#include "velmo/pdf/doc_history.h"

#include <type_traits>

namespace velmo::pdf {

void DocHistory::push(DocHistoryEntry entry) {
  if (!started) {
    saved = 0;
    started = true;
  } else if (saved && *saved > undo.size()) {
    saved.reset();
  }
  undo.push_back(std::move(entry));
  redo.clear();
}

bool DocHistory::dirty() const {
  if (!started) return !undo.empty();
  return !saved || *saved != undo.size();
}

void collect_snapshot_refs(const DocOp& op, std::set<std::size_t>& out) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, op::RestoreSnapshot>) {
          out.insert(value.index);
        } else if constexpr (std::is_same_v<T, op::Batch>) {
          for (const DocOp& member : value.ops) collect_snapshot_refs(member, out);
        }
      },
      op.kind);
}

std::set<std::size_t> DocHistory::referenced_snapshots() const {
  std::set<std::size_t> out;
  for (const auto& entry : undo) collect_snapshot_refs(entry.undo, out);
  for (const auto& entry : redo) collect_snapshot_refs(entry.redo, out);
  return out;
}

}  // namespace velmo::pdf
