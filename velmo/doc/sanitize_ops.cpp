#include "velmo/doc/later_ops.h"
#include "velmo/doc/sanitize.h"

namespace velmo::doc {

// Undone through the snapshot its job takes first.
OpResult remove_hidden_info_op(EngineDoc& doc, const op::Sanitize& sanitize) {
  if (auto removed = remove_hidden_info(doc, sanitize.options); !removed) return std::unexpected(removed.error());
  return pdf::no_op();
}

}  // namespace velmo::doc
