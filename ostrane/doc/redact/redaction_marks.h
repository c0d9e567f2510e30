// The redaction marks waiting on an open document, as the marks panel lists
// them: Redact annotations, and Highlights the editor made as marks, neither
// hidden nor deleted; pages in order, annotations in index order.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrane/session/doc_session.h"
#include "velmo/doc/redact/redaction_marks.h"

namespace ostrane::doc::redact {

// uid, page, id (NM, or "#" and the annotation's index), rect as shown
// [x, y, w, h] and label; `rects` is left empty.
using velmo::doc::redact::RedactionMark;

std::expected<std::vector<RedactionMark>, std::string> read_redaction_marks(const pdf::DocSession& session);
// The same for the pages at positions [first, end) only.
std::expected<std::vector<RedactionMark>, std::string> read_redaction_marks(const pdf::DocSession& session,
                                                                            std::size_t first, std::size_t end);

// {"uid","page","id","rect","label"}; no label key for an empty label.
nlohmann::ordered_json redaction_marks_json(const std::vector<RedactionMark>& marks);

}  // namespace ostrane::doc::redact
