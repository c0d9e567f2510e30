/*
 * Gives DocOp the overload that BasicDocHistory finds by argument-dependent lookup.
 */
#include "velmo/pdf/doc_history.h"

#include "velmo/pdf/snapshot_refs.h"

namespace velmo::pdf {

void collect_snapshot_refs(const DocOp& op, std::set<std::size_t>& out) { collect_snapshot_refs_of(op, out); }

}  // namespace velmo::pdf
