#include "velmo/doc/later_ops.h"

namespace velmo::doc {

OpResult flatten_op(EngineDoc&, const op::Flatten&) {
  return std::unexpected(not_available_yet("Flattening"));
}

}  // namespace velmo::doc
