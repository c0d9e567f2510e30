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

namespace ostrane::pdf {

struct DocOp;

namespace op {

// Moves pages into the page graveyard.
struct RemovePages {
  std::vector<std::uint32_t> uids;
};
// A page's uid and the position it goes to in the page list.
struct PagePlace {
  std::uint32_t uid = 0;
  std::uint64_t position = 0;
  friend bool operator==(const PagePlace&, const PagePlace&) = default;
};
// Brings pages from the graveyard to their positions, in ascending order of
// position.
struct RestorePages {
  std::vector<PagePlace> items;
};
// Reloads the document from a whole-document snapshot.
struct RestoreSnapshot {
  std::size_t index = 0;
};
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
