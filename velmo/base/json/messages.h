// The reader's standard failure messages. Their shapes are fixed because the
// page, tests and users see them: "missing field `dy`", "invalid type: null,
// expected a string", "invalid value: integer `-1`, expected u32",
// "invalid length 3, expected an array of length 4", "unknown variant `Undo`,
// expected one of `add`, `paste`, ...", "duplicate field `x`".
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "velmo/base/json/value.h"

namespace velmo::json {

// How a message names a value that was found: "null", "boolean `true`",
// "integer `-1`", "floating point `1.0`", "string \"b\"", "sequence", "map".
std::string describe(const JsonValue& value);

std::string invalid_type(const JsonValue& found, std::string_view expected);
std::string invalid_value(const JsonValue& found, std::string_view expected);
std::string invalid_length(std::size_t given, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);

// "unknown variant `x`, expected `a`" / "... expected `a` or `b`" /
// "... expected one of `a`, `b`, `c`"; the names in the order given.
std::string unknown_variant(std::string_view given, std::span<const std::string_view> accepted);

// Expectations of fixed-length arrays: "an array of length 4" when too few
// elements were given, "4 elements in sequence" when too many.
std::string array_of_length(std::size_t length);
std::string elements_in_sequence(std::size_t count);

}  // namespace velmo::json
