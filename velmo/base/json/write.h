// Writing JSON for the page: nlohmann's trees, written compactly in member
// order, with reals in their shortest round-trip form and non-finite reals as
// null.
//
// 32-bit floats: nlohmann holds reals as double, and a float widened to double
// prints its binary noise (0.1f as 0.10000000149011612). Put floats into a
// tree through `json_f32`, which stores the double nearest to the float's own
// shortest text; that double's shortest text is the same digits, so 0.1f is
// written 0.1 and reads back as 0.1f.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "velmo/base/json/value.h"

namespace velmo::json {

// The form of reals with no fraction: "612" or, where a record's format fixes
// it, "612.0".
enum class WholeReals { bare, with_point };

std::string write_json(const nlohmann::ordered_json& value, WholeReals whole = WholeReals::bare);
std::string write_json(const nlohmann::json& value, WholeReals whole = WholeReals::bare);

// A 32-bit float as a tree's real (NaN for a non-finite one, written null).
double json_f32(float value);

// A parsed value as nlohmann's tree, members in the same order, to keep or
// pass on values nobody interprets. An integer beyond 64 bits becomes its
// nearest real.
nlohmann::ordered_json to_ordered_json(const JsonValue& value);

}  // namespace velmo::json
