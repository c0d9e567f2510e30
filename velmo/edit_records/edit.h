// One page or document edit as the page sends it: an object whose `kind`
// names one of the kinds below and whose other members are that kind's
// fields. Reading only reads: whether the values make sense for the document
// (uids that exist, a resolution in range, an open document behind `from`) is
// judged by the command that applies the edit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velmo/edit_records/annot_spec.h"
#include "velmo/edit_records/document_records.h"
#include "velmo/edit_records/marks_records.h"
#include "velmo/edit_records/redaction_records.h"
#include "velmo/edit_records/values.h"

namespace velmo::edit {

using Uids = std::vector<PageUid>;
using Position = std::uint64_t;  // an index into the page list

namespace kind {
#define VELMO_EDIT_EQ(T) friend bool operator==(const T&, const T&) = default
struct Rotate {
  Uids uids;
  std::int32_t quarter_turns = 0;  // clockwise
  VELMO_EDIT_EQ(Rotate);
};
struct Delete {
  Uids uids;
  VELMO_EDIT_EQ(Delete);
};
struct Reorder {
  Uids order;  // every page uid, in the new order
  VELMO_EDIT_EQ(Reorder);
};
struct InsertBlank {
  Position at = 0;
  std::optional<Size> size;  // none: the size of a neighbouring page
  VELMO_EDIT_EQ(InsertBlank);
};
struct InsertFiles {
  std::vector<std::string> paths;
  Position at = 0;
  VELMO_EDIT_EQ(InsertFiles);
};
struct InsertImageData {
  std::string data;  // Base64, after a data URL's last comma if it has one
  Position at = 0;
  VELMO_EDIT_EQ(InsertImageData);
};
struct Duplicate {
  Uids uids;
  VELMO_EDIT_EQ(Duplicate);
};
struct PastePages {
  std::uint32_t from = 0;  // the open document the pages come from
  Uids uids;
  Position at = 0;
  VELMO_EDIT_EQ(PastePages);
};
struct ReplacePages {
  Uids uids;
  std::string path;
  VELMO_EDIT_EQ(ReplacePages);
};
struct Crop {
  Uids uids;
  Rect margins{};  // left, top, right, bottom in points
  VELMO_EDIT_EQ(Crop);
};
struct CropToContent {
  Uids uids;
  float pad = 0;  // points kept around the content
  VELMO_EDIT_EQ(CropToContent);
};
struct SetLabels {
  std::vector<LabelRange> ranges;  // the whole plan; empty: plain numbering
  VELMO_EDIT_EQ(SetLabels);
};
struct SetOutline {
  std::vector<OutlineItem> items;  // the whole bookmark tree
  VELMO_EDIT_EQ(SetOutline);
};
struct DeleteBlank {
  VELMO_EDIT_EQ(DeleteBlank);
};
struct Upright {
  VELMO_EDIT_EQ(Upright);
};
struct SetField {
  PageUid uid = 0;
  std::int32_t index = 0;
  FieldValue value;
  VELMO_EDIT_EQ(SetField);
};
struct SetFields {
  std::vector<FieldItem> items;
  VELMO_EDIT_EQ(SetFields);
};
struct AddFields {
  std::vector<FoundField> fields;
  VELMO_EDIT_EQ(AddFields);
};
struct AddStamp {
  PageUid uid = 0;
  AnnotSpec spec;
  VELMO_EDIT_EQ(AddStamp);
};
struct AddStamps {
  std::vector<StampPlacement> items;
  VELMO_EDIT_EQ(AddStamps);
};
struct MoveStamp {
  PageUid uid = 0;
  std::string id;
  Rect rect{};
  VELMO_EDIT_EQ(MoveStamp);
};
struct DeleteStamp {
  PageUid uid = 0;
  std::string id;
  VELMO_EDIT_EQ(DeleteStamp);
};
struct StampOpacity {
  PageUid uid = 0;
  std::string id;
  float opacity = 0;
  VELMO_EDIT_EQ(StampOpacity);
};
struct SetSecurity {
  SecurityPlan plan;
  VELMO_EDIT_EQ(SetSecurity);
};
struct SetOptimize {
  std::optional<Optimize> optimize;  // none stops compressing on save
  VELMO_EDIT_EQ(SetOptimize);
};
struct ShrinkImages {
  Shrink shrink;
  VELMO_EDIT_EQ(ShrinkImages);
};
struct Flatten {
  VELMO_EDIT_EQ(Flatten);
};
struct AddMarks {
  Marks marks;
  VELMO_EDIT_EQ(AddMarks);
};
struct Sanitize {
  edit::Sanitize opts;
  VELMO_EDIT_EQ(Sanitize);
};
struct SetInfo {
  DocInfo info;
  VELMO_EDIT_EQ(SetInfo);
};
struct Attach {
  std::string path;
  VELMO_EDIT_EQ(Attach);
};
struct Detach {
  std::string name;
  VELMO_EDIT_EQ(Detach);
};
struct AddOcrText {
  std::vector<OcrPage> pages;
  VELMO_EDIT_EQ(AddOcrText);
};
struct ScanText {
  edit::ScanText scan;
  VELMO_EDIT_EQ(ScanText);
};
struct AddRedactions {
  std::vector<RedactItem> items;
  VELMO_EDIT_EQ(AddRedactions);
};
struct FindAndRedact {
  RedactFind find;
  std::optional<std::string> label;
  VELMO_EDIT_EQ(FindAndRedact);
};
struct Unmark {
  PageUid uid = 0;
  std::string id;
  VELMO_EDIT_EQ(Unmark);
};
struct RemoveRedactions {
  VELMO_EDIT_EQ(RemoveRedactions);
};
struct ApplyRedactions {
  Colour color{};
  bool clean = false;  // also remove metadata, bookmarks and attachments
  VELMO_EDIT_EQ(ApplyRedactions);
};
#undef VELMO_EDIT_EQ
}  // namespace kind

// The alternatives stand in the kinds' fixed order: the index of an edit's
// alternative is its kind's index in `edit_kind_names`.
using Edit = std::variant<
    kind::Rotate, kind::Delete, kind::Reorder, kind::InsertBlank, kind::InsertFiles,
    kind::InsertImageData, kind::Duplicate, kind::PastePages, kind::ReplacePages, kind::Crop,
    kind::CropToContent, kind::SetLabels, kind::SetOutline, kind::DeleteBlank, kind::Upright,
    kind::SetField, kind::SetFields, kind::AddFields, kind::AddStamp, kind::AddStamps,
    kind::MoveStamp, kind::DeleteStamp, kind::StampOpacity, kind::SetSecurity, kind::SetOptimize,
    kind::ShrinkImages, kind::Flatten, kind::AddMarks, kind::Sanitize, kind::SetInfo,
    kind::Attach, kind::Detach, kind::AddOcrText, kind::ScanText, kind::AddRedactions,
    kind::FindAndRedact, kind::Unmark, kind::RemoveRedactions, kind::ApplyRedactions>;

inline constexpr std::array<std::string_view, 39> edit_kind_names{
    "rotate",        "delete",          "reorder",       "insertBlank",    "insertFiles",
    "insertImageData", "duplicate",     "pastePages",    "replacePages",   "crop",
    "cropToContent", "setLabels",       "setOutline",    "deleteBlank",    "upright",
    "setField",      "setFields",       "addFields",     "addStamp",       "addStamps",
    "moveStamp",     "deleteStamp",     "stampOpacity",  "setSecurity",    "setOptimize",
    "shrinkImages",  "flatten",         "addMarks",      "sanitize",       "setInfo",
    "attach",        "detach",          "addOcrText",    "scanText",       "addRedactions",
    "findAndRedact", "unmark",          "removeRedactions", "applyRedactions"};
static_assert(edit_kind_names.size() == std::variant_size_v<Edit>);

// The index of a kind's name, compared byte for byte, or the unknown-variant
// message listing every kind in order.
ReadResult<std::size_t> match_edit_kind(std::string_view name);

// The whole edit or the first fault's message; the kind is judged before any
// field, and fields by ascending byte order of their names.
ReadResult<Edit> read_edit(const JsonValue& value);

inline std::string_view edit_kind_name(const Edit& edit) { return edit_kind_names[edit.index()]; }

}  // namespace velmo::edit
