#include "velmo/doc/later_ops.h"
#include "velmo/doc/outline_edit.h"

namespace velmo::doc {

OpResult set_outline(EngineDoc& doc, const op::SetOutline& outline) {
  // Undone through the snapshot the job takes first.
  if (auto set = set_outline(doc, outline.items); !set) return std::unexpected(set.error());
  return pdf::no_op();
}

}  // namespace velmo::doc
