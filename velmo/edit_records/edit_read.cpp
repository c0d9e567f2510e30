/*
 * Turns a parsed JSON object into an Edit in two steps: read_edit finds the position of its kind
 * in edit_kind_names, then read_fields uses that number to pick the fields to ask for. One
 * ObjectReader serves all the field requests of an edit, so the field readers return their structs
 * without testing anything, and finish decides whether the struct or a message comes out. The
 * readers outside the anonymous namespace take the ObjectReader from their caller, so other code
 * can reuse them with its own form of request.
 */
#include "velmo/edit_records/edit.h"
#include "velmo/edit_records/edit_fields.h"

#include "velmo/base/json/messages.h"
#include "velmo/base/json/tagged.h"

namespace velmo::edit {

namespace {

using json::ObjectReader;

constexpr std::string_view edit_expecting = "internally tagged enum Edit";

// The kind argument is built before this body runs, so the reader has been asked for the fields by
// the time r.finish() is consulted. On failure the struct is dropped and just the message is
// returned.
template <typename Kind>
ReadResult<Edit> finish(const ObjectReader& r, Kind kind) {
  if (auto status = r.finish(); !status) return std::unexpected(status.error());
  return Edit{std::move(kind)};
}

// The kind's fields, asked for in declaration order: among absent ones the
// first declared is named, among wrong ones the first in byte order.
ReadResult<Edit> read_fields(const JsonValue& value, std::size_t index) {
  ObjectReader r(value, edit_expecting, json::MemberOrder::by_name);
  // Each number is a position in edit_kind_names and in the Edit variant: crop is entry 9, case 9
  // and alternative 9. The static_assert in the header compares counts, not order, so a kind
  // inserted in the middle means renumbering every later case.
  switch (index) {
    case 0: return finish(r, read_edit_rotate(r));
    case 1: return finish(r, read_edit_delete(r));
    case 2: return finish(r, read_edit_reorder(r));
    case 3: return finish(r, read_edit_insert_blank(r));
    case 4: return finish(r, read_edit_insert_files(r));
    case 5: return finish(r, read_edit_insert_image_data(r));
    case 6: return finish(r, read_edit_duplicate(r));
    case 7: return finish(r, read_edit_paste_pages(r));
    case 8: return finish(r, read_edit_replace_pages(r));
    case 9: return finish(r, read_edit_crop(r));
    case 10: return finish(r, read_edit_crop_to_content(r));
    case 11: return finish(r, read_edit_set_labels(r));
    case 12: return finish(r, read_edit_set_outline(r));
    // The whole bookmark tree arrives in one request; deeper levels are the children of each
    // OutlineItem.
    case 13: return Edit{kind::DeleteBlank{}};
    // A kind without fields asks r for nothing and skips r.finish(), so no member is demanded.
    case 14: return Edit{kind::Upright{}};
    case 15: return finish(r, read_edit_set_field(r));
    case 16: return finish(r, read_edit_set_fields(r));
    case 17: return finish(r, read_edit_add_fields(r));
    // Kinds with fields but no reader in edit_fields.h, such as this one, are read in place, again
    // in declaration order.
    case 18: {
      kind::AddStamp k;
      k.uid = r.required<PageUid>("uid");
      k.spec = r.required<AnnotSpec>("spec");
      return finish(r, std::move(k));
    }
    case 19: return finish(r, kind::AddStamps{r.required<std::vector<StampPlacement>>("items")});
    case 20: {
      kind::MoveStamp k;
      k.uid = r.required<PageUid>("uid");
      k.id = r.required<std::string>("id");
      k.rect = r.required<Rect>("rect");
      return finish(r, std::move(k));
    }
    case 21: {
      kind::DeleteStamp k;
      k.uid = r.required<PageUid>("uid");
      k.id = r.required<std::string>("id");
      return finish(r, std::move(k));
    }
    case 22: {
      kind::StampOpacity k;
      k.uid = r.required<PageUid>("uid");
      k.id = r.required<std::string>("id");
      k.opacity = r.required<float>("opacity");
      return finish(r, std::move(k));
    }
    case 23: return finish(r, read_edit_set_security(r));
    case 24: return finish(r, read_edit_set_optimize(r));
    case 25: return finish(r, read_edit_shrink_images(r));
    case 26: return Edit{kind::Flatten{}};
    case 27: return finish(r, read_edit_add_marks(r));
    case 28: return finish(r, kind::Sanitize{r.required<Sanitize>("opts")});
    case 29: return finish(r, read_edit_set_info(r));
    case 30: return finish(r, read_edit_attach(r));
    case 31: return finish(r, read_edit_detach(r));
    case 32: return finish(r, read_edit_add_ocr_text(r));
    case 33: return finish(r, read_edit_scan_text(r));
    case 34: return finish(r, read_edit_add_redactions(r));
    case 35: {
      kind::FindAndRedact k;
      k.find = r.required<RedactFind>("find");
      k.label = r.optional<std::string>("label");
      return finish(r, std::move(k));
    }
    case 36: {
      kind::Unmark k;
      k.uid = r.required<PageUid>("uid");
      k.id = r.required<std::string>("id");
      return finish(r, std::move(k));
    }
    case 37: return Edit{kind::RemoveRedactions{}};
    // The index comes from a match in edit_kind_names, so only 38, applyRedactions, gets here. A
    // kind appended after it needs a case of its own, or its edits would be read as redactions to
    // apply.
    default: {
      kind::ApplyRedactions k;
      k.color = r.required<Colour>("color");
      k.clean = r.required<bool>("clean");
      return finish(r, std::move(k));
    }
  }
}

}  // namespace

kind::Rotate read_edit_rotate(json::ObjectReader& r) {
  kind::Rotate k;
  // The request order is part of the format: a positional edit gives uids first and quarterTurns
  // second, so swapping the two lines would hand each field the other's value.
  k.uids = r.required<Uids>("uids");
  k.quarter_turns = r.required<std::int32_t>("quarterTurns");
  return k;
}

kind::Delete read_edit_delete(json::ObjectReader& r) {
  return kind::Delete{r.required<Uids>("uids")};
}

kind::Reorder read_edit_reorder(json::ObjectReader& r) {
  return kind::Reorder{r.required<Uids>("order")};
}

kind::InsertBlank read_edit_insert_blank(json::ObjectReader& r) {
  kind::InsertBlank k;
  k.at = r.required<Position>("at");
  // Stays none when not given, leaving the choice of size to whoever applies the edit.
  k.size = r.optional<Size>("size");
  return k;
}

kind::InsertFiles read_edit_insert_files(json::ObjectReader& r) {
  kind::InsertFiles k;
  k.paths = r.required<std::vector<std::string>>("paths");
  k.at = r.required<Position>("at");
  return k;
}

kind::InsertImageData read_edit_insert_image_data(json::ObjectReader& r) {
  kind::InsertImageData k;
  k.data = r.required<std::string>("data");
  k.at = r.required<Position>("at");
  return k;
}

kind::Duplicate read_edit_duplicate(json::ObjectReader& r) {
  return kind::Duplicate{r.required<Uids>("uids")};
}

kind::PastePages read_edit_paste_pages(json::ObjectReader& r) {
  kind::PastePages k;
  k.from = r.required<std::uint32_t>("from");
  k.uids = r.required<Uids>("uids");
  k.at = r.required<Position>("at");
  return k;
}

kind::ReplacePages read_edit_replace_pages(json::ObjectReader& r) {
  kind::ReplacePages k;
  k.uids = r.required<Uids>("uids");
  k.path = r.required<std::string>("path");
  return k;
}

kind::Crop read_edit_crop(json::ObjectReader& r) {
  kind::Crop k;
  k.uids = r.required<Uids>("uids");
  k.margins = r.required<Rect>("margins");
  return k;
}

kind::CropToContent read_edit_crop_to_content(json::ObjectReader& r) {
  kind::CropToContent k;
  k.uids = r.required<Uids>("uids");
  k.pad = r.required<float>("pad");
  return k;
}

kind::SetLabels read_edit_set_labels(json::ObjectReader& r) {
  // Label ranges get an explicit reader, so the form has to be passed on by hand; left out,
  // read_label_range would fall back to its object default even inside a positional edit.
  const json::RecordForm form = r.form();
  auto ranges = [form](const JsonValue& value) {
    return json::read_sequence<LabelRange>(value, [form](const JsonValue& range) { return read_label_range(range, form); });
  };
  return kind::SetLabels{r.required<std::vector<LabelRange>>("ranges", ranges)};
}

kind::SetOutline read_edit_set_outline(json::ObjectReader& r) {
  return kind::SetOutline{r.required<std::vector<OutlineItem>>("items")};
}

kind::SetField read_edit_set_field(json::ObjectReader& r) {
  kind::SetField k;
  k.uid = r.required<PageUid>("uid");
  k.index = r.required<std::int32_t>("index");
  k.value = r.required<FieldValue>("value");
  return k;
}

kind::SetFields read_edit_set_fields(json::ObjectReader& r) {
  return kind::SetFields{r.required<std::vector<FieldItem>>("items")};
}

kind::AddFields read_edit_add_fields(json::ObjectReader& r) {
  return kind::AddFields{r.required<std::vector<FoundField>>("fields")};
}

kind::SetSecurity read_edit_set_security(json::ObjectReader& r) {
  return kind::SetSecurity{r.required<SecurityPlan>("plan")};
}

kind::SetOptimize read_edit_set_optimize(json::ObjectReader& r) {
  // None is an instruction here, to stop compressing, so a missing member is not a fault.
  return kind::SetOptimize{r.optional<Optimize>("optimize")};
}

kind::ShrinkImages read_edit_shrink_images(json::ObjectReader& r) {
  return kind::ShrinkImages{r.required<Shrink>("shrink")};
}

kind::AddMarks read_edit_add_marks(json::ObjectReader& r) {
  return kind::AddMarks{r.required<Marks>("marks")};
}

kind::SetInfo read_edit_set_info(json::ObjectReader& r) {
  return kind::SetInfo{r.required<DocInfo>("info")};
}

kind::Attach read_edit_attach(json::ObjectReader& r) {
  return kind::Attach{r.required<std::string>("path")};
}

kind::Detach read_edit_detach(json::ObjectReader& r) {
  return kind::Detach{r.required<std::string>("name")};
}

kind::AddOcrText read_edit_add_ocr_text(json::ObjectReader& r) {
  return kind::AddOcrText{r.required<std::vector<OcrPage>>("pages")};
}

kind::ScanText read_edit_scan_text(json::ObjectReader& r) {
  // Inside the angle brackets ScanText is the recognised box itself; outside them it is the edit
  // that carries it.
  return kind::ScanText{r.required<ScanText>("scan")};
}

kind::AddRedactions read_edit_add_redactions(json::ObjectReader& r) {
  return kind::AddRedactions{r.required<std::vector<RedactItem>>("items")};
}

// Scans the table in order and returns the position, the same number read_fields switches on;
// Rotate with a capital does not match rotate.
ReadResult<std::size_t> match_edit_kind(std::string_view name) {
  for (std::size_t i = 0; i < edit_kind_names.size(); ++i) {
    if (edit_kind_names[i] == name) return i;
  }
  return std::unexpected(json::unknown_variant(name, edit_kind_names));
}

ReadResult<Edit> read_edit(const JsonValue& value) {
  // With kind rotate, uids [3] and quarterTurns 1, the index is 0 and the result holds a Rotate
  // with those values. An unknown kind ends here, before its fields are asked for.
  auto index = json::read_tag(value, "kind", edit_kind_names, edit_expecting);
  if (!index) return std::unexpected(std::move(index.error()));
  return read_fields(value, *index);
}

}  // namespace velmo::edit
