// The snapshot indexes a history operation refers to, for the operation types
// of both programs: a snapshot restore names one, a batch (any kind with
// `ops`) those of its members at any depth.
#pragma once

#include <cstddef>
#include <set>
#include <type_traits>
#include <variant>

#include "velmo/pdf/doc_op.h"

namespace velmo::pdf {

template <class Op>
void collect_snapshot_refs_of(const Op& operation, std::set<std::size_t>& out) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, op::RestoreSnapshot>) {
          out.insert(value.index);
        } else if constexpr (requires { value.ops; }) {
          for (const Op& member : value.ops) collect_snapshot_refs_of(member, out);
        }
      },
      operation.kind);
}

}  // namespace velmo::pdf
