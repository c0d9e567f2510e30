// Reading a record from a JSON object, member by member:
//
//   json::ObjectReader r(value, "struct Scale");
//   Scale scale{r.required<double>("mmPerPt"), r.required<std::string>("label")};
//   return r.finish(std::move(scale));
//
// Members the caller does not ask for are ignored, whatever their values.
// Ask in declaration order. When several things are wrong, `finish` reports
// what a reader walking the object would meet first: a value that is not an
// object; else the first present member, in walking order, whose value does
// not read; else the first absent required member in the order asked. The
// walking order is the order of the text, or ascending byte order of the
// names for records read that way.
//
// A record read with `RecordForm::object_or_array` may also come as an array
// of its members' values in the order they are asked for. Then the first
// element that does not read is reported; an array that ends before a member
// without a fallback gives "invalid length 1, expected struct Shrink with 2
// elements", one with elements left over "invalid length 3, expected 2
// elements in sequence". Nested records are read in the same form.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velmo/base/json/read.h"
#include "velmo/base/json/value.h"

namespace velmo::json {

enum class MemberOrder { document, by_name };

class ObjectReader {
 public:
  // `expecting` names the record in the message for a value that is no
  // object, e.g. "struct Draft" or "internally tagged enum Cmd".
  ObjectReader(const JsonValue& value, std::string_view expecting,
               MemberOrder order = MemberOrder::document, RecordForm form = RecordForm::object);

  // Must be present and read; null fails like any value of the wrong type.
  template <typename T>
  T required(std::string_view name) {
    return required<T>(name, detail::reader_of<T>(form_));
  }
  template <typename T, typename Read>
  T required(std::string_view name, Read&& read);

  // May be absent, then `fallback`; when present it must read as T, so null
  // fails unless T is itself an optional.
  template <typename T>
  T defaulted(std::string_view name, T fallback = T{}) {
    return defaulted<T>(name, std::move(fallback), detail::reader_of<T>(form_));
  }
  template <typename T, typename Read>
  T defaulted(std::string_view name, T fallback, Read&& read);

  // Absent and null both mean none.
  template <typename T>
  std::optional<T> optional(std::string_view name) {
    return optional<T>(name, detail::reader_of<T>(form_));
  }
  template <typename T, typename Read>
  std::optional<T> optional(std::string_view name, Read&& read);

  // The raw member, for callers that look before they read.
  const JsonValue* find(std::string_view name) const;

  bool failed() const { return not_object_ || member_error_ || missing_ || ran_short_; }
  std::expected<void, std::string> finish() const;
  template <typename T>
  std::expected<T, std::string> finish(T record) const {
    if (auto status = finish(); !status) return std::unexpected(status.error());
    return record;
  }

  // How nested records are read.
  RecordForm form() const { return form_; }

 private:
  // Where the next asked member's value stands: its value (null when it is
  // absent) and its place in the walking order.
  struct Found {
    const JsonValue* value = nullptr;
    std::size_t position = 0;
  };
  Found next(std::string_view name);
  const Member* member(std::string_view name) const;
  template <typename T, typename Read>
  std::optional<T> take(const Found& found, Read& read);
  void note_member_error(std::size_t position, std::string message);
  void note_missing(std::string_view name);
  void note_short();
  std::size_t walk_position(const Member& member) const;

  const Object* members_ = nullptr;
  const Array* elements_ = nullptr;  // the record given as an array
  std::string expecting_;
  std::size_t asked_ = 0;            // members asked for so far
  bool ran_short_ = false;
  MemberOrder order_;
  RecordForm form_;
  std::optional<std::string> not_object_;
  std::optional<std::string> member_error_;
  std::size_t member_error_position_ = 0;
  std::optional<std::string> missing_;
};

template <typename T, typename Read>
std::optional<T> ObjectReader::take(const Found& found, Read& read) {
  std::expected<T, std::string> value = read(*found.value);
  if (value) return std::move(*value);
  note_member_error(found.position, std::move(value.error()));
  return std::nullopt;
}

template <typename T, typename Read>
T ObjectReader::required(std::string_view name, Read&& read) {
  Found found = next(name);
  if (!found.value) {
    if (elements_) note_short();
    else note_missing(name);
    return T{};
  }
  std::optional<T> value = take<T>(found, read);
  return value ? std::move(*value) : T{};
}

template <typename T, typename Read>
T ObjectReader::defaulted(std::string_view name, T fallback, Read&& read) {
  Found found = next(name);
  if (!found.value) return fallback;
  std::optional<T> value = take<T>(found, read);
  return value ? std::move(*value) : std::move(fallback);
}

// In an array an element must stand even for a member that may be absent
// from an object; null gives none in both forms.
template <typename T, typename Read>
std::optional<T> ObjectReader::optional(std::string_view name, Read&& read) {
  Found found = next(name);
  if (!found.value) {
    if (elements_) note_short();
    return std::nullopt;
  }
  if (found.value->is_null()) return std::nullopt;
  return take<T>(found, read);
}

}  // namespace velmo::json
