// Parsing request text into a JsonValue, strictly: one value and nothing but
// whitespace after it, no byte-order mark, no comments, no member named twice
// in one object, valid UTF-8 in strings, nesting at most `max_depth` deep.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "velmo/base/json/value.h"

namespace velmo::json {

// Objects and arrays may nest this deep; the page never comes close, and the
// limit keeps every recursive walk over a parsed value shallow.
inline constexpr std::size_t max_depth = 128;

// The value, or the failure: a syntax error with its place ("expected value at
// line 1 column 1", "trailing characters at line 1 column 3", "EOF while
// parsing a list at line 1 column 4", "recursion limit exceeded at line 1
// column 129", "number out of range at line 1 column 6") or "duplicate field
// `x`".
std::expected<JsonValue, std::string> parse_strict(std::string_view text);

}  // namespace velmo::json
