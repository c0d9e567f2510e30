#include "velmo/base/json/object_reader.h"

#include <algorithm>

#include <fmt/format.h>

#include "velmo/base/json/messages.h"

namespace velmo::json {

ObjectReader::ObjectReader(const JsonValue& value, std::string_view expecting, MemberOrder order,
                           RecordForm form)
    : members_(value.as_object()), expecting_(expecting), order_(order), form_(form) {
  if (!members_ && form == RecordForm::object_or_array) elements_ = value.as_array();
  // Later lookups then find nothing and note members as missing; finish reports this error ahead
  // of those.
  if (!members_ && !elements_) not_object_ = invalid_type(value, expecting);
}

const JsonValue* ObjectReader::find(std::string_view name) const {
  const Member* found = member(name);
  return found ? &found->value : nullptr;
}

ObjectReader::Found ObjectReader::next(std::string_view name) {
  // Counted even when the member is absent, which keeps array elements in step with the order
  // asked. find does not count, so looking ahead shifts nothing.
  std::size_t index = asked_++;
  if (elements_) {
    if (index >= elements_->size()) return {};
    return {&(*elements_)[index], index};
  }
  const Member* found = member(name);
  if (!found) return {};
  return {&found->value, walk_position(*found)};
}

std::expected<void, std::string> ObjectReader::finish() const {
  if (not_object_) return std::unexpected(*not_object_);
  if (member_error_) return std::unexpected(*member_error_);
  if (ran_short_) {
    std::string shape = fmt::format("{} with {} element{}", expecting_, asked_, asked_ == 1 ? "" : "s");
    return std::unexpected(invalid_length(elements_->size(), shape));
  }
  if (missing_) return std::unexpected(*missing_);
  if (elements_ && elements_->size() > asked_)
    return std::unexpected(invalid_length(elements_->size(), elements_in_sequence(asked_)));
  return {};
}

const Member* ObjectReader::member(std::string_view name) const {
  if (!members_) return nullptr;
  auto found = std::ranges::find(*members_, name, &Member::name);
  return found == members_->end() ? nullptr : &*found;
}

void ObjectReader::note_member_error(std::size_t position, std::string message) {
  // The lowest position wins, whatever the order asked: if x at 1 fails first and y at 0 later,
  // y's message replaces x's.
  if (member_error_ && member_error_position_ <= position) return;
  member_error_ = std::move(message);
  member_error_position_ = position;
}

void ObjectReader::note_missing(std::string_view name) {
  if (!missing_) missing_ = missing_field(name);
}

void ObjectReader::note_short() { ran_short_ = true; }

std::size_t ObjectReader::walk_position(const Member& member) const {
  // The subtraction needs a reference into *members_ itself, as member() returns, not a copy. By
  // name, the position is the number of smaller names: in {"b":1,"a":2}, b is at 1 and a at 0.
  if (order_ == MemberOrder::document) return static_cast<std::size_t>(&member - members_->data());
  return static_cast<std::size_t>(std::ranges::count_if(
      *members_, [&](const Member& other) { return other.name < member.name; }));
}

}  // namespace velmo::json
