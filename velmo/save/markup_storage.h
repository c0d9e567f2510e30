// The markup storage as the save sees it: the markup-only save of a drawing
// whose pages are untouched, and the steps a full save takes to put the
// markups into the bytes the engine wrote and to relink them once the file
// is on disk.
#pragma once

#include <optional>
#include <span>

#include "velmo/markup/records.h"
#include "velmo/save/save_doc.h"
#include "velmo/pdf/saved_bytes.h"

namespace velmo::pdf {

// The markup write task, keeping the replaced file as a version under the
// versions root.
MarkupWriteTask markup_write_task();

// Writing the update onto a full save's bytes, relinking after the read-back
// and the markup texts of a saved file.
MarkupFileSteps markup_file_steps();

// The counterpart of a foreign annotation `m` among markups just read: by
// its NM text when it has one, else by page, subtype and a rectangle within 1
// in every value. The first match in list order.
const markup::Markup* markups_by_nm(std::span<const markup::Markup> read, const markup::Markup& m);

// Cuts the markup's tie to the file, so the next update writes it anew.
void unlink_markup(markup::Markup& m);

}  // namespace velmo::pdf
