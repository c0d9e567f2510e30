/*
 * Answers both attachment operations with a "not available yet" error and leaves the document
 * untouched.
 */
#include "velmo/doc/later_ops.h"

namespace velmo::doc {

OpResult attach_file(EngineDoc&, const op::Attach&) {
  return std::unexpected(not_available_yet("Attaching files"));
}

OpResult detach_file(EngineDoc&, const op::Detach&) {
  return std::unexpected(not_available_yet("Removing attached files"));
}

}  // namespace velmo::doc
