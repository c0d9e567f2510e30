#include "velmo/doc/doc_info.h"
#include "velmo/doc/later_ops.h"

namespace velmo::doc {

// Undone through the snapshot its job takes first, so the inverse is empty.
OpResult set_doc_info_op(EngineDoc& doc, const op::SetInfo& info) {
  if (auto set = set_doc_info(doc, info.info); !set) return std::unexpected(set.error());
  return pdf::no_op();
}

}  // namespace velmo::doc
