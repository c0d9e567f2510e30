// Enumerations and tagged records: a name out of a fixed list, matched
// exactly (case included); a name not in the list fails with "unknown variant
// `x`, expected ..." listing every accepted name in the order given.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "velmo/base/json/value.h"

namespace velmo::json {

// A plain enumeration: a string naming one member, or an object whose only
// member is that name with null or {} as its value. Gives the name's index.
// Another type fails expecting "string or map"; an object with no member or
// several with "invalid value: map, expected map with a single key".
std::expected<std::size_t, std::string> read_variant_name(const JsonValue& value,
                                                          std::span<const std::string_view> names);

// The same, as the enumeration whose members stand in the order of `names`.
template <typename Enum>
std::expected<Enum, std::string> read_enum(const JsonValue& value,
                                           std::span<const std::string_view> names) {
  auto index = read_variant_name(value, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<Enum>(*index);
}

enum class TagIndex {
  refused,   // the tag must be a string
  accepted,  // an unsigned integer below the number of names also names a variant
};

// The tag of a record that carries its variant's name in one of its own
// members (`kind`, `t`): gives the name's index. A value that is no object
// fails expecting `expecting` ("internally tagged enum Cmd"); a missing tag
// with "missing field `kind`"; a tag that is not a string with the
// expectation "variant identifier" (an index out of range: "invalid value:
// integer `5`, expected variant index 0 <= i < 3"). The variant's own members
// are then read from the same object, which ignores the tag.
std::expected<std::size_t, std::string> read_tag(const JsonValue& value, std::string_view tag,
                                                 std::span<const std::string_view> names,
                                                 std::string_view expecting,
                                                 TagIndex index = TagIndex::refused);

}  // namespace velmo::json
