// The small value shapes the page-edit records are built from, and how a
// record of them is walked. Every record of an edit is read with its members
// in ascending byte order of their names, so that when several members are
// wrong the one reported does not depend on how the page ordered its text.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velmo/base/json/object_reader.h"
#include "velmo/base/json/value.h"

namespace velmo::edit {

using json::JsonValue;

template <typename T>
using ReadResult = std::expected<T, std::string>;

using Size = std::array<float, 2>;               // width, height in points
using Rect = std::array<float, 4>;               // x, y, width, height
using Colour = std::array<std::uint8_t, 3>;      // red, green, blue
using PageUid = std::uint32_t;

// A record of an edit: `expecting` names it for a value that is no object.
inline json::ObjectReader record_reader(const JsonValue& value, std::string_view expecting,
                                       json::RecordForm form = json::RecordForm::object) {
  return json::ObjectReader(value, expecting, json::MemberOrder::by_name, form);
}

}  // namespace velmo::edit
