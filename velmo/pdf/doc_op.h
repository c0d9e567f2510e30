// An invertible operation on an engine document, as the document history
// stores it. The document operations add their own kinds to `DocOp::Kind`;
// the history itself only looks into the two kinds below, to find which
// snapshots it can still reach.
#pragma once

#include <cstddef>
#include <variant>
#include <vector>

namespace velmo::pdf {

struct DocOp;

namespace op {

// Go back to a whole-document snapshot.
struct RestoreSnapshot {
  std::size_t index = 0;
};

// Operations applied in order; the inverse is the list of inverses reversed.
struct Batch {
  std::vector<DocOp> ops;
};

}  // namespace op

struct DocOp {
  using Kind = std::variant<op::RestoreSnapshot, op::Batch>;
  Kind kind;
};

}  // namespace velmo::pdf
