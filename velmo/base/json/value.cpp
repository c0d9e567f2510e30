/*
 * Answers type questions about a parsed value and looks up object members by a linear scan, since
 * members are kept as a plain vector in text order.
 */
#include "velmo/base/json/value.h"

#include <algorithm>

namespace velmo::json {

bool JsonValue::is_number() const {
  return is_integer() || type() == Type::real;
}

bool JsonValue::is_integer() const {
  Type t = type();
  return t == Type::unsigned_integer || t == Type::negative_integer || t == Type::big_integer;
}

const JsonValue* JsonValue::find(std::string_view name) const {
  const Object* members = as_object();
  if (!members) return nullptr;
  // Should a name occur twice, the first in the text wins.
  for (const Member& member : *members) {
    if (member.name == name) return &member.value;
  }
  return nullptr;
}

// The pointers lead into `value`, so they last only while it lives unchanged.
std::vector<const Member*> members_by_name(const JsonValue& value) {
  std::vector<const Member*> sorted;
  if (const Object* members = value.as_object()) {
    for (const Member& member : *members) sorted.push_back(&member);
    // std::string compares as unsigned bytes, which is the order wanted.
    std::ranges::sort(sorted, {}, &Member::name);
  }
  return sorted;
}

}  // namespace velmo::json
