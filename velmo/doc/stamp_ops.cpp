/*
 * Refuses the three stamp operations with an error from not_available_yet, reading neither the
 * document nor the request and changing nothing.
 */
#include "velmo/doc/later_ops.h"

namespace velmo::doc {

OpResult add_stamps(EngineDoc&, const op::AddStamps&) {
  return std::unexpected(not_available_yet("Adding stamps"));
}

OpResult set_stamp_hidden(EngineDoc&, const op::SetStampHidden&) {
  return std::unexpected(not_available_yet("Hiding and showing stamps"));
}

OpResult update_stamp_op(EngineDoc&, const op::UpdateStamp&) {
  return std::unexpected(not_available_yet("Changing stamps"));
}

}  // namespace velmo::doc
