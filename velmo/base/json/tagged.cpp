/*
 * Turns a variant's name in JSON into its index in the caller's list of names. Both readers look
 * names up with `index_of`: `read_variant_name` takes the name from a bare string or a single key,
 * `read_tag` from one member of a record. The index follows the caller's order, so a list used for
 * an enumeration must match the order of its members.
 */
#include "velmo/base/json/tagged.h"

#include <algorithm>

#include <fmt/format.h>

#include "velmo/base/json/messages.h"

namespace velmo::json {

namespace {

// Names are compared in list order, so one listed twice gives its first index.
std::expected<std::size_t, std::string> index_of(std::string_view given,
                                                 std::span<const std::string_view> names) {
  auto found = std::ranges::find(names, given);
  if (found == names.end()) return std::unexpected(unknown_variant(given, names));
  return static_cast<std::size_t>(found - names.begin());
}

bool is_unit(const JsonValue& value) {
  const Object* members = value.as_object();
  // `members` is null for a value that is no object, so it is tested before `empty`.
  return value.is_null() || (members && members->empty());
}

}  // namespace

std::expected<std::size_t, std::string> read_variant_name(const JsonValue& value,
                                                          std::span<const std::string_view> names) {
  if (const std::string* name = value.as_string()) return index_of(*name, names);
  const Object* members = value.as_object();
  if (!members) return std::unexpected(invalid_type(value, "string or map"));
  if (members->size() != 1) return std::unexpected(invalid_value(value, "map with a single key"));
  const Member& only = members->front();
  // The name is judged before its value: `{"Phone":1}` reports the unknown variant, not the 1.
  auto index = index_of(only.name, names);
  if (!index) return index;
  if (!is_unit(only.value)) return std::unexpected(invalid_type(only.value, "unit"));
  return index;
}

std::expected<std::size_t, std::string> read_tag(const JsonValue& value, std::string_view tag,
                                                 std::span<const std::string_view> names,
                                                 std::string_view expecting, TagIndex index) {
  if (!value.as_object()) return std::unexpected(invalid_type(value, expecting));
  const JsonValue* given = value.find(tag);
  if (!given) return std::unexpected(missing_field(tag));
  if (const std::string* name = given->as_string()) return index_of(*name, names);
  if (index == TagIndex::accepted) {
    // Only the unsigned form counts as an index, so -1 and 1.0 fall through to the type error
    // below. With three names, 2 is accepted and 3 is out of range.
    if (const std::uint64_t* number = given->as_unsigned()) {
      if (*number < names.size()) return static_cast<std::size_t>(*number);
      return std::unexpected(
          invalid_value(*given, fmt::format("variant index 0 <= i < {}", names.size())));
    }
  }
  return std::unexpected(invalid_type(*given, "variant identifier"));
}

}  // namespace velmo::json
