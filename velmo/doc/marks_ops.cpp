#include "velmo/doc/later_ops.h"
#include "velmo/doc/marks.h"

namespace velmo::doc {

// Undone through the snapshot its job takes first, so the inverse is empty.
OpResult draw_marks_op(EngineDoc& doc, const op::Marks& marks) {
  if (auto drawn = draw_marks(doc, marks.marks); !drawn) return std::unexpected(drawn.error());
  return pdf::no_op();
}

}  // namespace velmo::doc
