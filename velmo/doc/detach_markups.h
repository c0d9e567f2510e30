// Taking the app's markup annotations off the pages before page-level edits
// and saves, once per document: from then on the markups live only in the
// markup store, which writes them again on the next save.
#pragma once

#include <expected>
#include <string>

#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

inline constexpr const char* kStillReadingMarkups = "Still reading this drawing's markups. Try again in a moment.";

std::expected<void, std::string> detach_markup_annots(pdf::EngineDoc& doc);

}  // namespace velmo::doc
