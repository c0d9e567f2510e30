// The records that the editor's edits carry. Most are the drawing app's page
// edit records, read by its readers in the editor's form (a record may also
// come as an array of its values); the editor reads the hidden-information
// choice its own way and has its own annotation description and the
// [uid, description] pairs of placing one annotation on several pages.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velmo/base/json/value.h"
#include "velmo/edit_records/document_records.h"
#include "velmo/edit_records/marks_records.h"
#include "velmo/edit_records/redaction_records.h"
#include "velmo/edit_records/values.h"

namespace ostrane::edit {

using velmo::edit::Colour;
using velmo::edit::DocInfo;
using velmo::edit::FieldItem;
using velmo::edit::FieldValue;
using velmo::edit::FoundField;
using velmo::edit::LabelRange;
using velmo::edit::Marks;
using velmo::edit::OcrPage;
using velmo::edit::Optimize;
using velmo::edit::OutlineItem;
using velmo::edit::PageUid;
using velmo::edit::ReadResult;
using velmo::edit::Rect;
using velmo::edit::RedactItem;
using velmo::edit::SecurityPlan;
using velmo::edit::Shrink;
using velmo::edit::Size;
using velmo::json::JsonValue;

using Uids = std::vector<PageUid>;
using Position = std::uint64_t;                // an index into the page list
using Rgba = std::array<std::uint8_t, 4>;      // red, green, blue, opacity × 255


inline constexpr std::array<std::string_view, 9> annot_kind_names{
    "markup", "note", "ink", "shape", "line", "image", "text", "callout", "redact"};

// An annotation description as the edit carries it: its kind, judged here,
// and the whole record, which annotation creation reads member by member.
struct AnnotSpecValue {
  std::size_t kind = 0;  // index in `annot_kind_names`
  JsonValue record;
  // Edits compare by what they ask for; the record's members are judged by
  // annotation creation, so two descriptions of one kind count as alike here.
  friend bool operator==(const AnnotSpecValue& a, const AnnotSpecValue& b) { return a.kind == b.kind; }
};

using AnnotItem = std::pair<PageUid, AnnotSpecValue>;

// Which kinds of hidden information to remove: the drawing app's record,
// read the editor's way, all eight flags required and no review flag.
ReadResult<velmo::edit::Sanitize> read_sanitize_options(const JsonValue& value, velmo::json::RecordForm form);
ReadResult<AnnotSpecValue> read_json(velmo::json::Tag<AnnotSpecValue>, const JsonValue& value);

}  // namespace ostrane::edit
