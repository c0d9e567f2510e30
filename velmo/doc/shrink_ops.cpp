#include "velmo/doc/later_ops.h"
#include "velmo/doc/shrink_images.h"

namespace velmo::doc {

// Undone through the snapshot its job takes first; a redo shrinks again.
OpResult shrink_images_op(EngineDoc& doc, const op::ShrinkImages& shrink) {
  if (auto count = shrink_document_images(doc, shrink.dpi, shrink.quality); !count)
    return std::unexpected(count.error());
  return pdf::no_op();
}

}  // namespace velmo::doc
