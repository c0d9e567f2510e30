#include "velmo/doc/later_ops.h"
#include "velmo/doc/ocr_text_layer.h"

namespace velmo::doc {

// Undone through the snapshot its job takes first, so the inverse is empty.
OpResult add_ocr_text(EngineDoc& doc, const op::AddOcrText& ocr) {
  if (auto written = write_ocr_text_layer(doc, ocr.pages); !written) return std::unexpected(written.error());
  return DocOp{op::Batch{}};
}

OpResult scan_text_op(EngineDoc&, const op::ScanText&) {
  return std::unexpected(not_available_yet("Replacing scanned text"));
}

}  // namespace velmo::doc
