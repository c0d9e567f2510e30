#include "velmo/doc/later_ops.h"

namespace velmo::doc {

OpResult remove_hidden_info_op(EngineDoc&, const op::Sanitize&) {
  return std::unexpected(not_available_yet("Removing hidden information"));
}

}  // namespace velmo::doc
