#include "velmo/doc/later_ops.h"

namespace velmo::doc {

OpResult shrink_images_op(EngineDoc&, const op::ShrinkImages&) {
  return std::unexpected(not_available_yet("Shrinking pictures"));
}

}  // namespace velmo::doc
