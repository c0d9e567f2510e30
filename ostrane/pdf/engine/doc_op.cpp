/*
 * Gathers snapshot indexes by recursing through nested batches; page removals and restores add
 * nothing, and the set merges an index that several operations share, so callers may accumulate
 * over many operations.
 */
#include "ostrane/pdf/engine/doc_op.h"

#include <type_traits>

namespace ostrane::pdf {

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

}  // namespace ostrane::pdf
