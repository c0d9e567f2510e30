// What the written file holds of the stamps: stamps the user deleted are
// left out, and with signatures locked, the pictures of signature and
// initials stamps become page content that can no longer be moved or
// removed. Only the written bytes change; the open document keeps its stamps.
#pragma once

#include <expected>
#include <string>

#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

// The saved bytes with deleted stamps removed and, with `lock_signatures`,
// signature pictures burnt in. Bytes that need neither come back unchanged.
std::expected<std::string, std::string> strip_named_annots(const pdf::EngineDoc& doc, std::string bytes,
                                                           bool lock_signatures);

}  // namespace velmo::doc
