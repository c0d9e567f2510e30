/*
 * Reads security plans, form field values, outline trees and label ranges from JSON, each giving
 * the record or an error. Plain records are filled member by member from a reader whose finish
 * gives the result. The two unions go through read_adjacent_tag, which turns the kind into its
 * place in a name table and passes on a pointer to the payload; a switch then reads that payload
 * as the kind's type. `form` is handed down to the payload, so it is read under the same rules as
 * the union around it.
 */
#include "velmo/edit_records/document_records.h"

#include <array>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "velmo/base/json/messages.h"
#include "velmo/base/json/tagged.h"

namespace velmo::edit {

namespace {

// Places in these tables are the case numbers of the switches below: "remove" is 1, so reordering
// a table changes which payload is read. The last kind is taken by `default`, so a name added at
// the end needs a case of its own or it would be read as "set" or "choice".
constexpr std::array<std::string_view, 3> plan_kinds{"keep", "remove", "set"};
constexpr std::array<std::string_view, 3> field_value_kinds{"text", "checked", "choice"};

// A union whose kind sits beside its payload: {"kind": ..., "value": ...}.
// Only those two members count; "kind" is judged first. The editor's form
// (`object_or_array`) also takes the kind's index for its name, and the pair
// [kind, value] for the object.
struct AdjacentTag {
  std::size_t kind = 0;
  // Points into the JSON value being read, so a tag must not outlive that value. A "value" of JSON
  // null is present and gives a non-null pointer.
  const JsonValue* payload = nullptr;  // null when "value" is absent
};

ReadResult<std::size_t> read_adjacent_kind(const JsonValue& kind, std::span<const std::string_view> kinds,
                                           json::RecordForm form) {
  // With three kinds, index 2 is taken and index 3 fails as outside "0 <= i < 3". In the other
  // form a number goes on to the name reader like any other value.
  if (const std::uint64_t* index = kind.as_unsigned(); index && form == json::RecordForm::object_or_array) {
    if (*index < kinds.size()) return static_cast<std::size_t>(*index);
    return std::unexpected(json::invalid_value(kind, fmt::format("variant index 0 <= i < {}", kinds.size())));
  }
  return json::read_variant_name(kind, kinds);
}

ReadResult<AdjacentTag> read_adjacent_pair(const json::Array& items, std::span<const std::string_view> kinds,
                                           std::string_view expecting) {
  // The kind is judged before the rest of the length, which decides the error reported: an unknown
  // kind alone fails on the kind, ["text"] on length 1 and ["text", "a", "b"] on length 3.
  if (items.empty()) return std::unexpected(json::invalid_length(0, expecting));
  auto index = read_adjacent_kind(items[0], kinds, json::RecordForm::object_or_array);
  if (!index) return std::unexpected(std::move(index.error()));
  if (items.size() < 2) return std::unexpected(json::invalid_length(1, expecting));
  if (items.size() > 2) return std::unexpected(json::invalid_length(items.size(), json::elements_in_sequence(2)));
  return AdjacentTag{*index, &items[1]};
}

ReadResult<AdjacentTag> read_adjacent_tag(const JsonValue& value, std::span<const std::string_view> kinds,
                                          std::string_view expecting, json::RecordForm form) {
  // In the object-only form an array falls through to the next check and is refused as the wrong
  // type.
  if (const json::Array* items = value.as_array(); items && form == json::RecordForm::object_or_array)
    return read_adjacent_pair(*items, kinds, expecting);
  if (!value.as_object()) return std::unexpected(json::invalid_type(value, expecting));
  const JsonValue* kind = value.find("kind");
  if (!kind) return std::unexpected(json::missing_field("kind"));
  auto index = read_adjacent_kind(*kind, kinds, form);
  if (!index) return std::unexpected(std::move(index.error()));
  // An absent "value" is no error yet, because only the kind tells whether a payload is needed:
  // unit_plan accepts its absence and payload_of refuses it.
  return AdjacentTag{*index, value.find("value")};
}

// A kind without payload takes an absent or null "value" and nothing else.
template <typename Unit>
ReadResult<SecurityPlan> unit_plan(const JsonValue* payload, std::string_view expecting) {
  // {"kind": "keep"} and {"kind": "keep", "value": null} both pass, while a "value" of false is
  // refused. The pair form still needs its second element: ["keep", null] passes and ["keep"]
  // fails on its length.
  if (payload && !payload->is_null()) return std::unexpected(json::invalid_type(*payload, expecting));
  return SecurityPlan{Unit{}};
}

template <typename T>
ReadResult<T> payload_of(const AdjacentTag& tag, json::RecordForm form) {
  // Only absence is caught here; a null payload goes on to the reader of T, which judges it as a
  // value.
  if (!tag.payload) return std::unexpected(json::missing_field("value"));
  return json::read_in_form<T>(*tag.payload, form);
}

}  // namespace

ReadResult<Security> read_json(json::Tag<Security>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct Security", form);
  // No member has a default, so a permission left out is an error and never quietly becomes
  // allowed or denied.
  Security security;
  security.user_password = r.required<std::string>("userPassword");
  security.owner_password = r.required<std::string>("ownerPassword");
  security.allow_print = r.required<bool>("allowPrint");
  security.allow_copy = r.required<bool>("allowCopy");
  security.allow_edit = r.required<bool>("allowEdit");
  security.allow_comments = r.required<bool>("allowComments");
  security.allow_forms = r.required<bool>("allowForms");
  return r.finish(std::move(security));
}

ReadResult<SecurityPlan> read_json(json::Tag<SecurityPlan>, const JsonValue& value, json::RecordForm form) {
  auto tag = read_adjacent_tag(value, plan_kinds, "adjacently tagged enum SecurityPlan", form);
  if (!tag) return std::unexpected(std::move(tag.error()));
  switch (tag->kind) {
    case 0: return unit_plan<KeepSecurity>(tag->payload, "unit variant SecurityPlan::Keep");
    case 1: return unit_plan<RemoveSecurity>(tag->payload, "unit variant SecurityPlan::Remove");
    default: {
      // Kind 2, "set", is the only plan with a payload. A failure inside the Security record is
      // returned as it is, in place of a plan.
      auto security = payload_of<Security>(*tag, form);
      if (!security) return std::unexpected(std::move(security.error()));
      return SecurityPlan{std::move(*security)};
    }
  }
}

ReadResult<FoundField> read_json(json::Tag<FoundField>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct FoundField", form);
  FoundField field;
  field.uid = r.required<PageUid>("uid");
  field.rect = r.required<Rect>("rect");
  field.check = r.required<bool>("check");
  field.multiline = r.required<bool>("multiline");
  return r.finish(std::move(field));
}

ReadResult<FieldValue> read_json(json::Tag<FieldValue>, const JsonValue& value, json::RecordForm form) {
  // In the form that takes arrays, [1, true] gives kind 1 with `true` as its payload, and so
  // FieldChecked{true}, the same as {"kind": "checked", "value": true}.
  auto tag = read_adjacent_tag(value, field_value_kinds, "adjacently tagged enum FieldValue", form);
  if (!tag) return std::unexpected(std::move(tag.error()));
  switch (tag->kind) {
    case 0: {
      auto text = payload_of<std::string>(*tag, form);
      if (!text) return std::unexpected(std::move(text.error()));
      return FieldValue{FieldText{std::move(*text)}};
    }
    case 1: {
      auto checked = payload_of<bool>(*tag, form);
      if (!checked) return std::unexpected(std::move(checked.error()));
      return FieldValue{FieldChecked{*checked}};
    }
    default: {
      // A choice is always a list, even for a single selection: [2], not 2. The numbers are read
      // as unsigned and are not compared with any list of options here.
      auto selected = payload_of<std::vector<std::uint64_t>>(*tag, form);
      if (!selected) return std::unexpected(std::move(selected.error()));
      return FieldValue{FieldChoice{std::move(*selected)}};
    }
  }
}

ReadResult<FieldItem> read_json(json::Tag<FieldItem>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct FieldItem", form);
  FieldItem item;
  item.uid = r.required<PageUid>("uid");
  item.index = r.required<std::int32_t>("index");
  // Reads the nested union through its own reader above, so a bad kind or payload there fails the
  // whole item.
  item.value = r.required<FieldValue>("value");
  return r.finish(std::move(item));
}

// Children are read by this same reader, so a tree is read top-down; the
// parser's nesting limit bounds the depth.
ReadResult<OutlineItem> read_json(json::Tag<OutlineItem>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct OutlineItem", form);
  OutlineItem item;
  item.id = r.optional<std::uint32_t>("id");
  item.title = r.required<std::string>("title");
  item.page = r.optional<std::uint32_t>("page");
  item.open = r.required<bool>("open");
  // Required even for a leaf, which must give an empty list; `id` and `page` may be left out. Each
  // child goes through this function again, and that ends at the items whose list is empty.
  item.children = r.required<std::vector<OutlineItem>>("children");
  return r.finish(std::move(item));
}

// Reads one range by itself, so nothing here judges the order of ranges or whether two share a
// start.
ReadResult<LabelRange> read_label_range(const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct LabelRange", form);
  LabelRange range;
  range.start = r.required<std::uint32_t>("start");
  range.style = r.required<std::string>("style");
  range.prefix = r.required<std::string>("prefix");
  range.first = r.required<std::uint32_t>("first");
  return r.finish(std::move(range));
}

}  // namespace velmo::edit
