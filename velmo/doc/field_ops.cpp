#include "velmo/doc/fields.h"
#include "velmo/doc/later_ops.h"

namespace velmo::doc {

OpResult set_fields(EngineDoc& doc, const op::SetFields& set) {
  auto previous = set_field(doc, set.uid, set.index, set.value);
  if (!previous) return std::unexpected(previous.error());
  return DocOp{op::SetFields{set.uid, set.index, std::move(*previous)}};
}

OpResult add_fields(EngineDoc& doc, const op::AddFields& add) {
  // Undone through the snapshot the job takes first.
  if (auto added = add_form_fields(doc, add.fields); !added) return std::unexpected(added.error());
  return pdf::no_op();
}

}  // namespace velmo::doc
