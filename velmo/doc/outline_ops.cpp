/*
 * Refuses an outline edit with an error and leaves the document untouched.
 */
#include "velmo/doc/later_ops.h"

namespace velmo::doc {

OpResult set_outline(EngineDoc&, const op::SetOutline&) {
  return std::unexpected(not_available_yet("Editing bookmarks"));
}

}  // namespace velmo::doc
