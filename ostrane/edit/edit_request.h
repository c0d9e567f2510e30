// One change to an open document, or one move through its history, as the
// page sends it with `edit_doc`: a JSON object whose `kind` names one of the
// kinds below and whose other members are that kind's fields, or an array
// whose first element is the kind and whose further elements are the fields'
// values in declaration order. Reading checks forms only: whether a uid is a
// page, a list may be empty or a position lies past the end is judged where
// the edit is applied.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ostrane/edit/edit_payloads.h"
#include "velmo/edit_records/edit.h"

namespace ostrane::edit {

namespace kind {
// The kinds the drawing app's edit has too, with the same fields.
using velmo::edit::kind::Rotate;
using velmo::edit::kind::Delete;
using velmo::edit::kind::Reorder;
using velmo::edit::kind::InsertBlank;
using velmo::edit::kind::InsertFiles;
using velmo::edit::kind::Duplicate;
using velmo::edit::kind::SetField;
using velmo::edit::kind::SetSecurity;
using velmo::edit::kind::SetOptimize;
using velmo::edit::kind::Flatten;
using velmo::edit::kind::AddMarks;
using velmo::edit::kind::Crop;
using velmo::edit::kind::CropToContent;
using velmo::edit::kind::SetFields;
using velmo::edit::kind::AddRedactions;
using velmo::edit::kind::RemoveRedactions;
using velmo::edit::kind::SetInfo;
using velmo::edit::kind::ShrinkImages;
using velmo::edit::kind::SetOutline;
using velmo::edit::kind::SetLabels;
using velmo::edit::kind::AddFields;
using velmo::edit::kind::AddOcrText;
using velmo::edit::kind::ScanText;
using velmo::edit::kind::ReplacePages;
using velmo::edit::kind::InsertImageData;
using velmo::edit::kind::PastePages;
using velmo::edit::kind::Attach;
using velmo::edit::kind::Detach;

#define OSTRANE_EDIT_EQ(T) friend bool operator==(const T&, const T&) = default
struct AddAnnot {
  PageUid uid = 0;
  AnnotSpecValue spec;
  OSTRANE_EDIT_EQ(AddAnnot);
};
struct DeleteAnnot {
  PageUid uid = 0;
  std::string id;  // its NM, or "#" and its index on the page
  OSTRANE_EDIT_EQ(DeleteAnnot);
};
struct DuplicateAnnot {
  PageUid uid = 0;
  std::string id;
  OSTRANE_EDIT_EQ(DuplicateAnnot);
};
struct ReplaceAnnot {
  PageUid uid = 0;
  std::string id;
  AnnotSpecValue spec;
  OSTRANE_EDIT_EQ(ReplaceAnnot);
};
struct UpdateAnnot {
  PageUid uid = 0;
  std::string id;
  std::optional<Rect> rect;  // x, y, w, h in the page's view space
  std::optional<Rgba> color;
  std::optional<std::string> contents;
  std::optional<std::string> status;
  std::optional<std::string> replies;  // the whole reply list as JSON text
  OSTRANE_EDIT_EQ(UpdateAnnot);
};
struct AddAnnots {
  std::vector<AnnotItem> items;
  OSTRANE_EDIT_EQ(AddAnnots);
};
struct ApplyRedactions {
  Colour color{};
  bool clean = true;
  OSTRANE_EDIT_EQ(ApplyRedactions);
};
struct Sanitize {
  velmo::edit::Sanitize opts;
  OSTRANE_EDIT_EQ(Sanitize);
};
struct Undo {
  OSTRANE_EDIT_EQ(Undo);
};
struct Redo {
  OSTRANE_EDIT_EQ(Redo);
};
struct Travel {
  std::int32_t by = 0;  // back when negative, forward when positive
  OSTRANE_EDIT_EQ(Travel);
};
#undef OSTRANE_EDIT_EQ
}  // namespace kind

// The alternatives stand in the kinds' fixed order: an edit's `index()` is its
// kind's index in `edit_kind_names`.
using Edit = std::variant<
    kind::Rotate, kind::Delete, kind::Reorder, kind::InsertBlank, kind::InsertFiles, kind::Duplicate,
    kind::AddAnnot, kind::DeleteAnnot, kind::DuplicateAnnot, kind::ReplaceAnnot, kind::UpdateAnnot,
    kind::AddAnnots, kind::SetField, kind::SetSecurity, kind::SetOptimize, kind::Flatten, kind::AddMarks,
    kind::Crop, kind::CropToContent, kind::SetFields, kind::AddRedactions, kind::ApplyRedactions,
    kind::RemoveRedactions, kind::Sanitize, kind::SetInfo, kind::ShrinkImages, kind::SetOutline,
    kind::SetLabels, kind::AddFields, kind::AddOcrText, kind::ScanText, kind::ReplacePages,
    kind::InsertImageData, kind::PastePages, kind::Attach, kind::Detach, kind::Undo, kind::Redo,
    kind::Travel>;

inline constexpr std::array<std::string_view, 39> edit_kind_names{
    "rotate",         "delete",       "reorder",          "insertBlank",     "insertFiles",
    "duplicate",      "addAnnot",     "deleteAnnot",      "duplicateAnnot",  "replaceAnnot",
    "updateAnnot",    "addAnnots",    "setField",         "setSecurity",     "setOptimize",
    "flatten",        "addMarks",     "crop",             "cropToContent",   "setFields",
    "addRedactions",  "applyRedactions", "removeRedactions", "sanitize",     "setInfo",
    "shrinkImages",   "setOutline",   "setLabels",        "addFields",       "addOcrText",
    "scanText",       "replacePages", "insertImageData",  "pastePages",      "attach",
    "detach",         "undo",         "redo",             "travel"};
static_assert(edit_kind_names.size() == std::variant_size_v<Edit>);

// The index of a kind's name, compared byte for byte, or the unknown-variant
// message that lists every kind in order.
ReadResult<std::size_t> match_edit_kind(std::string_view name);

// The whole edit or the first fault's message: the kind is judged first, then
// the fields' values in ascending byte order of their names (in an array: in
// declaration order), then the absent fields in declaration order.
ReadResult<Edit> read_edit(const JsonValue& value);

inline std::string_view edit_kind_name(const Edit& edit) { return edit_kind_names[edit.index()]; }

}  // namespace ostrane::edit
