// Password protection, form fields, bookmarks and page labels as the page
// sends them. Reading checks shapes and types only: empty passwords, empty
// titles, unknown label styles and page uids that do not exist all read, and
// are judged where the edit is applied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velmo/edit_records/annot_spec.h"
#include "velmo/edit_records/values.h"
#include "velmo/markup/write/page_labels.h"
#include "velmo/base/json/read.h"

namespace velmo::edit {

// The passwords and permissions of a file saved protected.
struct Security {
  std::string user_password;   // empty: none
  std::string owner_password;  // empty: none
  bool allow_print = false;
  bool allow_copy = false;
  bool allow_edit = false;
  bool allow_comments = false;
  bool allow_forms = false;
  friend bool operator==(const Security&, const Security&) = default;
};

struct KeepSecurity {  // the file keeps the protection it has
  friend bool operator==(const KeepSecurity&, const KeepSecurity&) = default;
};
struct RemoveSecurity {  // the file is saved unprotected
  friend bool operator==(const RemoveSecurity&, const RemoveSecurity&) = default;
};
// The protection the file gets at its next save; alternatives in kind order.
using SecurityPlan = std::variant<KeepSecurity, RemoveSecurity, Security>;

// A place that looks fillable, as finding fields reported it.
struct FoundField {
  PageUid uid = 0;
  Rect rect{};
  bool check = false;      // a box to tick, else a place to type in
  bool multiline = false;
  friend bool operator==(const FoundField&, const FoundField&) = default;
};

struct FieldText {
  std::string text;
  friend bool operator==(const FieldText&, const FieldText&) = default;
};
struct FieldChecked {
  bool checked = false;
  friend bool operator==(const FieldChecked&, const FieldChecked&) = default;
};
struct FieldChoice {
  std::vector<std::uint64_t> selected;  // positions in the field's option list
  friend bool operator==(const FieldChoice&, const FieldChoice&) = default;
};
// A form field's new value; alternatives in kind order.
using FieldValue = std::variant<FieldText, FieldChecked, FieldChoice>;

struct FieldItem {
  PageUid uid = 0;
  std::int32_t index = 0;  // the field's index on the page, as listed
  FieldValue value;
  friend bool operator==(const FieldItem&, const FieldItem&) = default;
};

struct OutlineItem {
  std::optional<std::uint32_t> id;  // none: a new bookmark
  std::string title;
  std::optional<std::uint32_t> page;  // page index from 0; none: leads nowhere
  bool open = false;
  std::vector<OutlineItem> children;
  friend bool operator==(const OutlineItem&, const OutlineItem&) = default;
};

using markup::LabelRange;

// One stamp to place: the page uid and what to put there.
using StampPlacement = std::pair<PageUid, AnnotSpec>;

ReadResult<Security> read_json(json::Tag<Security>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);
// The editor's form (`object_or_array`) also takes a kind's index and the
// pair [kind, value].
ReadResult<SecurityPlan> read_json(json::Tag<SecurityPlan>, const JsonValue& value,
                                   json::RecordForm form = json::RecordForm::object);
ReadResult<FoundField> read_json(json::Tag<FoundField>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);
ReadResult<FieldValue> read_json(json::Tag<FieldValue>, const JsonValue& value,
                                 json::RecordForm form = json::RecordForm::object);
ReadResult<FieldItem> read_json(json::Tag<FieldItem>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);
ReadResult<OutlineItem> read_json(json::Tag<OutlineItem>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);
ReadResult<LabelRange> read_label_range(const JsonValue& value,
                                        json::RecordForm form = json::RecordForm::object);

}  // namespace velmo::edit
