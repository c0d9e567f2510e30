#include "velmo/base/json/object_reader.h"

#include <algorithm>

#include "velmo/base/json/messages.h"

namespace velmo::json {

ObjectReader::ObjectReader(const JsonValue& value, std::string_view expecting, MemberOrder order)
    : members_(value.as_object()), order_(order) {
  if (!members_) not_object_ = invalid_type(value, expecting);
}

const JsonValue* ObjectReader::find(std::string_view name) const {
  const Member* found = member(name);
  return found ? &found->value : nullptr;
}

std::expected<void, std::string> ObjectReader::finish() const {
  if (not_object_) return std::unexpected(*not_object_);
  if (member_error_) return std::unexpected(*member_error_);
  if (missing_) return std::unexpected(*missing_);
  return {};
}

const Member* ObjectReader::member(std::string_view name) const {
  if (!members_) return nullptr;
  auto found = std::ranges::find(*members_, name, &Member::name);
  return found == members_->end() ? nullptr : &*found;
}

void ObjectReader::note_member_error(const Member& member, std::string message) {
  std::size_t position = walk_position(member);
  if (member_error_ && member_error_position_ <= position) return;
  member_error_ = std::move(message);
  member_error_position_ = position;
}

void ObjectReader::note_missing(std::string_view name) {
  if (!missing_) missing_ = missing_field(name);
}

std::size_t ObjectReader::walk_position(const Member& member) const {
  if (order_ == MemberOrder::document) return static_cast<std::size_t>(&member - members_->data());
  return static_cast<std::size_t>(std::ranges::count_if(
      *members_, [&](const Member& other) { return other.name < member.name; }));
}

}  // namespace velmo::json
