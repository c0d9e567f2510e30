// An invertible operation on an open document of the editor. Applying one
// (the edit model's `apply_doc_op`) changes the document and gives back the
// operation that undoes it; the history keeps both. The engine itself makes
// only the page moves, the snapshot restore and the batch; the edit model
// adds its other operations to `DocOp::Kind`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ostrane/session/annot_spec.h"
#include "velmo/edit_records/document_records.h"
#include "velmo/edit_records/marks_records.h"
#include "velmo/pdf/doc_op.h"
#include "velmo/pdf/doc_save_state.h"
#include "velmo/pdf/save_options.h"
#include "velmo/pdf/save_result.h"

namespace ostrane::pdf {

struct DocOp;

namespace op {

// The operations the drawing app has too, with the same fields: turning
// pages, putting them in an order, crop boxes, the pending protection and
// removing an attachment.
using velmo::pdf::op::Crop;
using velmo::pdf::op::Detach;
using velmo::pdf::op::Reorder;
using velmo::pdf::op::Rotate;
using velmo::pdf::op::SetSecurity;

// Makes the annotation `spec` describes under the name `id`, fixed before
// the step is recorded so that redo makes it again under the same name.
struct AddAnnot {
  std::uint32_t uid = 0;
  std::string id;
  annots::AnnotSpec spec;
};
// Hides or shows an annotation; a hidden one counts as deleted.
struct SetAnnotHidden {
  std::uint32_t uid = 0;
  std::string id;  // its NM
  bool hidden = false;
};
using Rgba = std::array<std::uint8_t, 4>;
// The properties an update changes; the others are left alone.
struct AnnotPatch {
  std::optional<std::array<float, 4>> rect;  // left, bottom, right, top in the page's PDF space
  std::optional<Rgba> color;
  std::optional<std::string> contents;
  std::optional<std::string> status;
  std::optional<std::string> replies;
};
struct UpdateAnnot {
  std::uint32_t uid = 0;
  std::string id;
  AnnotPatch patch;
};
// Fills the form field that is widget `index` of the page.
struct SetField {
  std::uint32_t uid = 0;
  std::uint32_t index = 0;
  velmo::edit::FieldValue value;
};
struct SetOptimize {
  std::optional<velmo::pdf::Optimize> optimize;
};
// Draws annotations and fields into the page content; links stay.
struct Flatten {};
// Re-encodes the pictures shown sharper than `dpi`; undone by a snapshot.
struct ShrinkImages {
  float dpi = 0;
  std::uint8_t quality = 0;
};
struct Attach {
  std::string name;
  std::string bytes;
};
// The document tools that rewrite the file's objects: the whole bookmark
// tree, the page numbering ranges and the four details. Their undo is the
// snapshot taken before them.
using velmo::pdf::op::SetInfo;
using velmo::pdf::op::SetOutline;
struct SetLabels {
  std::vector<velmo::edit::LabelRange> ranges;
};
// Removes the chosen kinds of hidden information; undone by its snapshot.
struct Sanitize {
  velmo::edit::Sanitize options;
};
// Headers, footers, watermarks, backgrounds and Bates numbers drawn onto
// pages, and fillable fields added to a flat form; undone through the
// snapshot taken before them, like the tools above.
using velmo::pdf::op::AddFields;
using AddMarks = velmo::pdf::op::Marks;
// The page moves and the snapshot restore carry what the drawing app's do:
// pages into the graveyard by uid, pages back to their positions (ascending
// by position), and the index of a whole-document snapshot.
using velmo::pdf::op::PagePlace;
using velmo::pdf::op::RemovePages;
using velmo::pdf::op::RestorePages;
using velmo::pdf::op::RestoreSnapshot;

// A redaction mark placed on page `uid` under the name `id`; rectangles in
// the page's displayed space. Its inverse hides it.
struct AddRedactMark {
  std::uint32_t uid = 0;
  std::string id;
  std::vector<velmo::edit::Rect> rects;
  std::optional<std::string> label;
};
// Removes for good what lies under every redaction mark, with boxes of
// `color`; `clean` also removes details, bookmarks and attachments. Undone
// through the snapshot the edit takes first.
struct ApplyRedactions {
  std::array<std::uint8_t, 3> color{0, 0, 0};
  bool clean = true;
};
// Puts back a document's redaction report and the check its next save runs.
struct SetRedactionState {
  std::optional<velmo::pdf::RedactionReport> report;
  std::optional<velmo::pdf::RedactionCheck> check;
};
// Recognised text: invisible words over scanned pages, and a scanned box
// redrawn as real text. Undone through the snapshot taken before them.
using velmo::pdf::op::AddOcrText;
using velmo::pdf::op::ScanText;

// Operations applied in order; the empty batch changes nothing.
struct Batch {
  std::vector<DocOp> ops;
};

}  // namespace op

struct DocOp {
  using Kind = std::variant<op::Rotate, op::Reorder, op::RemovePages, op::RestorePages, op::AddAnnot, op::SetAnnotHidden,
                            op::UpdateAnnot, op::SetField, op::SetSecurity, op::SetOptimize, op::Flatten,
                            op::RestoreSnapshot, op::Crop, op::Attach, op::Detach, op::SetOutline, op::SetLabels,
                            op::SetInfo, op::AddRedactMark, op::ApplyRedactions, op::SetRedactionState, op::Sanitize, op::ShrinkImages, op::AddMarks, op::AddFields, op::AddOcrText, op::ScanText, op::Batch>;
  Kind kind;
};

inline DocOp no_op() { return DocOp{op::Batch{}}; }

// The snapshot indexes `op` refers to, looking into batches at any depth.
void collect_snapshot_refs(const DocOp& op, std::set<std::size_t>& out);

}  // namespace ostrane::pdf
