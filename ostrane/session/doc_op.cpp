/*
 * Leaves the walk to velmo's shared collector, which fills the caller's set.
 */
#include "ostrane/session/doc_op.h"

#include "velmo/pdf/snapshot_refs.h"

namespace ostrane::pdf {

void collect_snapshot_refs(const DocOp& op, std::set<std::size_t>& out) { velmo::pdf::collect_snapshot_refs_of(op, out); }

}  // namespace ostrane::pdf
