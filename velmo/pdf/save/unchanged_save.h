// The markup-only save for a drawing whose markups have not changed since
// they were read or saved: in place there is nothing to write ("Already
// saved"); to a new file the original bytes are written as they are. It
// stands in for the markup storage's own task until that is wired in, and
// refuses drawings with unsaved markup changes with a clear text.
#pragma once

#include "velmo/pdf/save/save_doc.h"

namespace velmo::pdf {

inline constexpr std::string_view kMarkupWriterMissing = "Velmo can't save markups into the file in this build yet.";

MarkupWriteTask unchanged_markups_save();

}  // namespace velmo::pdf
