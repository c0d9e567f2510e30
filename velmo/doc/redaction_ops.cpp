#include "velmo/doc/later_ops.h"

namespace velmo::doc {

OpResult apply_redactions_op(EngineDoc&, const op::ApplyRedactions&) {
  return std::unexpected(not_available_yet("Applying redactions"));
}

OpResult set_redaction_state_op(EngineDoc&, const op::SetRedactionState&) {
  return std::unexpected(not_available_yet("Restoring the redaction report"));
}

}  // namespace velmo::doc
