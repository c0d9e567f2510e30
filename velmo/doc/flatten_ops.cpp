#include "velmo/doc/flatten.h"
#include "velmo/doc/later_ops.h"
#include "velmo/doc/reload.h"

namespace velmo::doc {

// Undone through the snapshot its job takes first. Prepared bytes (the
// drawing's markups written in as annotations) replace the document first,
// so that they are flattened too.
OpResult flatten_op(EngineDoc& doc, const op::Flatten& flatten) {
  if (flatten.source) {
    if (auto loaded = reload_document_bytes(doc, *flatten.source); !loaded) return std::unexpected(loaded.error());
  }
  if (auto flat = flatten_annots(doc); !flat) return std::unexpected(flat.error());
  return pdf::no_op();
}

}  // namespace velmo::doc
