#include "velmo/doc/later_ops.h"

namespace velmo::doc {

OpResult draw_marks_op(EngineDoc&, const op::Marks&) {
  return std::unexpected(not_available_yet("Adding headers, footers, watermarks and Bates numbers"));
}

}  // namespace velmo::doc
