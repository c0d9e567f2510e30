#include "velmo/doc/later_ops.h"

namespace velmo::doc {

OpResult add_ocr_text(EngineDoc&, const op::AddOcrText&) {
  return std::unexpected(not_available_yet("Adding recognised text"));
}

OpResult scan_text_op(EngineDoc&, const op::ScanText&) {
  return std::unexpected(not_available_yet("Replacing scanned text"));
}

}  // namespace velmo::doc
