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

#include "ostrane/session/annot_spec.h"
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


// An annotation description, read whole where the edit is read.
using AnnotSpecValue = annots::AnnotSpec;
using annots::annot_kind_names;

using AnnotItem = std::pair<PageUid, AnnotSpecValue>;

// Which kinds of hidden information to remove: the drawing app's record,
// read the editor's way, all eight flags required and no review flag.
ReadResult<velmo::edit::Sanitize> read_sanitize_options(const JsonValue& value, velmo::json::RecordForm form);

}  // namespace ostrane::edit
