// The operations that only swap a value the document keeps for its next
// save; the save carries them out.
#include "velmo/doc/pages.h"

namespace velmo::doc {

OpResult set_security(EngineDoc& doc, const op::SetSecurity& security) {
  pdf::SecurityPlan before = std::exchange(doc.save.security, security.plan);
  return DocOp{op::SetSecurity{std::move(before)}};
}

OpResult set_compress(EngineDoc& doc, const op::SetCompress& compress) {
  std::optional<pdf::Optimize> before = std::exchange(doc.save.optimize, compress.compress);
  return DocOp{op::SetCompress{before}};
}

}  // namespace velmo::doc
