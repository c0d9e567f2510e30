#include "velmo/doc/attachments.h"
#include "velmo/doc/later_ops.h"

namespace velmo::doc {

OpResult attach_file(EngineDoc& doc, const op::Attach& attach) {
  if (auto added = attach_file(doc, attach.name, attach.data); !added) return std::unexpected(added.error());
  return DocOp{op::Detach{attach.name}};
}

OpResult detach_file(EngineDoc& doc, const op::Detach& detach) {
  auto bytes = detach_file(doc, detach.name);
  if (!bytes) return std::unexpected(bytes.error());
  return DocOp{op::Attach{detach.name, std::move(*bytes)}};
}

}  // namespace velmo::doc
