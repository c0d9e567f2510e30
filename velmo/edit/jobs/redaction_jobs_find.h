// Finding the places to mark for redaction: the user's words through
// PDFium's search, and the user's expression and the built-in patterns run
// over each page's text, with the check digits that some patterns carry.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/edit_records/redaction_records.h"
#include "velmo/pdf/engine_doc.h"

namespace velmo::edit {

// One place to mark: a page and its rectangles in display points.
struct RedactHit {
  std::uint32_t uid = 0;
  std::vector<Rect> rects;
  friend bool operator==(const RedactHit&, const RedactHit&) = default;
};

// The fixed expression of a built-in pattern.
std::string_view pattern_expression(RedactPattern pattern);

// Whether a match of the pattern is kept: digit counts and check digits.
bool pattern_accepts(RedactPattern pattern, std::string_view matched);

// Every place the search finds, words first, then expression and pattern
// matches page by page; repeats of one page and rectangle list dropped.
// Errors are the user's expression messages and page failures.
std::expected<std::vector<RedactHit>, std::string> find_redaction_places(pdf::EngineDoc& doc, const RedactFind& find);

}  // namespace velmo::edit
