/*
 * Answers both field operations with a "not available yet" error and leaves the document
 * untouched.
 */
#include "velmo/doc/later_ops.h"

namespace velmo::doc {

OpResult set_fields(EngineDoc&, const op::SetFields&) {
  return std::unexpected(not_available_yet("Filling form fields"));
}

OpResult add_fields(EngineDoc&, const op::AddFields&) {
  return std::unexpected(not_available_yet("Adding form fields"));
}

}  // namespace velmo::doc
