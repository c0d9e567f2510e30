// The command side of applying redactions: which of the document's markups
// lie under the marks (they go with the content), and the markups' texts
// the check of the result counts marked words in.
#pragma once

#include <cstdint>
#include <vector>

#include "velmo/doc/redact/redaction_marks.h"
#include "velmo/markup/measure.h"
#include "velmo/markup/session.h"
#include "velmo/pdf/doc_op.h"

namespace velmo::edit {

// A mark reduced to its page and rectangles (display points).
struct MarkRects {
  std::uint32_t uid = 0;
  std::vector<std::array<float, 4>> rects;
};

std::vector<MarkRects> marks_to_rects(const std::vector<doc::redact::RedactionMark>& marks);

// Ids, in store order, of the markups whose drawn bounds touch a mark on
// their page; touching edges count.
std::vector<std::uint32_t> markups_touching_marks(const markup::DocSession& session,
                                                  const std::vector<MarkRects>& marks, const markup::Units& units);

// Every markup's text, compacted, and that of the markups with the ids given.
pdf::RedactionInput markup_texts(const std::vector<markup::Markup>& markups, const std::vector<std::uint32_t>& ids);

}  // namespace velmo::edit
