// An invertible operation on an engine document. Applying one (velmo/doc,
// `apply_doc_op`) either fails with a text or returns a second operation that
// undoes it; the document history keeps both. The variants stand in a fixed
// order: the index of a variant in `DocOp::Kind` is its number.
//
// Boxes and rects are (left, bottom, right, top) in the page's own PDF space,
// points, y up, before the page's rotation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velmo/edit_records/annot_spec.h"
#include "velmo/edit_records/document_records.h"
#include "velmo/edit_records/marks_records.h"
#include "velmo/edit_records/redaction_records.h"
#include "velmo/pdf/doc_save_state.h"
#include "velmo/pdf/save_options.h"

namespace velmo::pdf {

struct DocOp;

using Box = std::array<float, 4>;  // left, bottom, right, top

// What the redaction step reads besides the marks on the pages: the texts of
// every markup of the document and of the markups this redaction removes.
struct RedactionInput {
  std::string all;
  std::string removed;
};

// Everything the document keeps about the redaction last applied.
struct RedactionState {
  std::optional<RedactionReport> report;
  std::optional<RedactionCheck> check;
};

namespace op {

struct Rotate {
  std::vector<std::uint32_t> uids;
  std::int32_t quarter_turns = 0;  // clockwise, any sign
};
struct Reorder {
  std::vector<std::uint32_t> order;  // every page uid, in the wanted order
};
struct RemovePages {
  std::vector<std::uint32_t> uids;
};
struct PagePlace {
  std::uint32_t uid = 0;
  std::uint64_t position = 0;
  friend bool operator==(const PagePlace&, const PagePlace&) = default;
};
struct RestorePages {
  std::vector<PagePlace> items;
};
struct Crop {
  std::vector<std::uint32_t> uids;
  std::vector<Box> boxes;  // paired with `uids` by position
};
struct Attach {
  std::string name;
  std::vector<std::uint8_t> data;
};
struct Detach {
  std::string name;
};
struct SetOutline {
  std::vector<edit::OutlineItem> items;
};
struct PageLabel {
  std::uint32_t uid = 0;
  std::optional<std::string> label;
  friend bool operator==(const PageLabel&, const PageLabel&) = default;
};
struct SetLabels {
  std::vector<PageLabel> items;
};
struct AddStamps {
  std::uint32_t uid = 0;
  std::string id;  // the NM the new annotation gets
  edit::AnnotSpec spec;
};
struct SetStampHidden {
  std::uint32_t uid = 0;
  std::string id;
  bool hidden = false;
};
struct UpdateStamp {
  std::uint32_t uid = 0;
  std::string id;
  std::optional<Box> rect;
  std::optional<float> opacity;
};
struct SetFields {
  std::uint32_t uid = 0;
  std::uint32_t index = 0;  // the widget's annotation index on the page
  edit::FieldValue value;
};
struct AddFields {
  std::vector<edit::FoundField> fields;
};
struct SetSecurity {
  SecurityPlan plan;
};
struct SetCompress {
  std::optional<Optimize> compress;  // none: do not compress when saving
};
struct Marks {
  edit::Marks marks;
};
struct ShrinkImages {
  float dpi = 0;
  std::uint8_t quality = 0;
};
struct SetInfo {
  edit::DocInfo info;
};
struct Sanitize {
  edit::Sanitize options;
};
struct Flatten {
  std::shared_ptr<const std::string> source;  // prepared bytes, or none
};
struct AddOcrText {
  std::vector<edit::OcrPage> pages;
};
struct ScanText {
  edit::ScanText scan;
};
struct ApplyRedactions {
  std::shared_ptr<const RedactionInput> marks;
  std::array<std::uint8_t, 3> color{};
  bool clean = false;
};
struct SetRedactionState {
  std::optional<RedactionState> state;
};
// Go back to a whole-document snapshot.
struct RestoreSnapshot {
  std::size_t index = 0;
};
// Operations applied in order; the inverse is the list of inverses reversed.
struct Batch {
  std::vector<DocOp> ops;
};

}  // namespace op

struct DocOp {
  using Kind = std::variant<op::Rotate, op::Reorder, op::RemovePages, op::RestorePages, op::Crop, op::Attach,
                            op::Detach, op::SetOutline, op::SetLabels, op::AddStamps, op::SetStampHidden,
                            op::UpdateStamp, op::SetFields, op::AddFields, op::SetSecurity, op::SetCompress,
                            op::Marks, op::ShrinkImages, op::SetInfo, op::Sanitize, op::Flatten,
                            op::AddOcrText, op::ScanText, op::ApplyRedactions, op::SetRedactionState,
                            op::RestoreSnapshot, op::Batch>;
  Kind kind;
};

// The empty batch: changes nothing, and is its own inverse.
inline DocOp no_op() { return DocOp{op::Batch{}}; }

}  // namespace velmo::pdf
