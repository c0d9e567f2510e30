// An invertible operation on an open document of the editor. Applying one
// (the edit model's `apply_doc_op`) changes the document and gives back the
// operation that undoes it; the history keeps both. The engine itself makes
// only the page moves, the snapshot restore and the batch; the edit model
// adds its other operations to `DocOp::Kind`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <variant>
#include <vector>

#include "velmo/pdf/doc_op.h"

namespace ostrane::pdf {

struct DocOp;

namespace op {

// The page moves and the snapshot restore carry what the drawing app's do:
// pages into the graveyard by uid, pages back to their positions (ascending
// by position), and the index of a whole-document snapshot.
using velmo::pdf::op::PagePlace;
using velmo::pdf::op::RemovePages;
using velmo::pdf::op::RestorePages;
using velmo::pdf::op::RestoreSnapshot;

// Operations applied in order; the empty batch changes nothing.
struct Batch {
  std::vector<DocOp> ops;
};

}  // namespace op

struct DocOp {
  using Kind = std::variant<op::RemovePages, op::RestorePages, op::RestoreSnapshot, op::Batch>;
  Kind kind;
};

inline DocOp no_op() { return DocOp{op::Batch{}}; }

// The snapshot indexes `op` refers to, looking into batches at any depth.
void collect_snapshot_refs(const DocOp& op, std::set<std::size_t>& out);

}  // namespace ostrane::pdf
