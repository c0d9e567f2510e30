#include "velmo/doc/later_ops.h"

namespace velmo::doc {

OpResult set_doc_info_op(EngineDoc&, const op::SetInfo&) {
  return std::unexpected(not_available_yet("Editing document details"));
}

}  // namespace velmo::doc
