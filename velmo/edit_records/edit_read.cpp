#include "velmo/edit_records/edit.h"

#include "velmo/base/json/messages.h"
#include "velmo/base/json/tagged.h"

namespace velmo::edit {

namespace {

using json::ObjectReader;

constexpr std::string_view edit_expecting = "internally tagged enum Edit";

template <typename Kind>
ReadResult<Edit> finish(const ObjectReader& r, Kind kind) {
  if (auto status = r.finish(); !status) return std::unexpected(status.error());
  return Edit{std::move(kind)};
}

auto label_ranges(const JsonValue& value) {
  return json::read_sequence<LabelRange>(value, [](const JsonValue& range) { return read_label_range(range); });
}

// The kind's fields, asked for in declaration order: among absent ones the
// first declared is named, among wrong ones the first in byte order.
ReadResult<Edit> read_fields(const JsonValue& value, std::size_t index) {
  ObjectReader r(value, edit_expecting, json::MemberOrder::by_name);
  switch (index) {
    case 0: {
      kind::Rotate k;
      k.uids = r.required<Uids>("uids");
      k.quarter_turns = r.required<std::int32_t>("quarterTurns");
      return finish(r, std::move(k));
    }
    case 1: return finish(r, kind::Delete{r.required<Uids>("uids")});
    case 2: return finish(r, kind::Reorder{r.required<Uids>("order")});
    case 3: {
      kind::InsertBlank k;
      k.at = r.required<Position>("at");
      k.size = r.optional<Size>("size");
      return finish(r, std::move(k));
    }
    case 4: {
      kind::InsertFiles k;
      k.paths = r.required<std::vector<std::string>>("paths");
      k.at = r.required<Position>("at");
      return finish(r, std::move(k));
    }
    case 5: {
      kind::InsertImageData k;
      k.data = r.required<std::string>("data");
      k.at = r.required<Position>("at");
      return finish(r, std::move(k));
    }
    case 6: return finish(r, kind::Duplicate{r.required<Uids>("uids")});
    case 7: {
      kind::PastePages k;
      k.from = r.required<std::uint32_t>("from");
      k.uids = r.required<Uids>("uids");
      k.at = r.required<Position>("at");
      return finish(r, std::move(k));
    }
    case 8: {
      kind::ReplacePages k;
      k.uids = r.required<Uids>("uids");
      k.path = r.required<std::string>("path");
      return finish(r, std::move(k));
    }
    case 9: {
      kind::Crop k;
      k.uids = r.required<Uids>("uids");
      k.margins = r.required<Rect>("margins");
      return finish(r, std::move(k));
    }
    case 10: {
      kind::CropToContent k;
      k.uids = r.required<Uids>("uids");
      k.pad = r.required<float>("pad");
      return finish(r, std::move(k));
    }
    case 11:
      return finish(r, kind::SetLabels{r.required<std::vector<LabelRange>>("ranges", label_ranges)});
    case 12: return finish(r, kind::SetOutline{r.required<std::vector<OutlineItem>>("items")});
    case 13: return Edit{kind::DeleteBlank{}};
    case 14: return Edit{kind::Upright{}};
    case 15: {
      kind::SetField k;
      k.uid = r.required<PageUid>("uid");
      k.index = r.required<std::int32_t>("index");
      k.value = r.required<FieldValue>("value");
      return finish(r, std::move(k));
    }
    case 16: return finish(r, kind::SetFields{r.required<std::vector<FieldItem>>("items")});
    case 17: return finish(r, kind::AddFields{r.required<std::vector<FoundField>>("fields")});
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
    case 23: return finish(r, kind::SetSecurity{r.required<SecurityPlan>("plan")});
    case 24: return finish(r, kind::SetOptimize{r.optional<Optimize>("optimize")});
    case 25: return finish(r, kind::ShrinkImages{r.required<Shrink>("shrink")});
    case 26: return Edit{kind::Flatten{}};
    case 27: return finish(r, kind::AddMarks{r.required<Marks>("marks")});
    case 28: return finish(r, kind::Sanitize{r.required<Sanitize>("opts")});
    case 29: return finish(r, kind::SetInfo{r.required<DocInfo>("info")});
    case 30: return finish(r, kind::Attach{r.required<std::string>("path")});
    case 31: return finish(r, kind::Detach{r.required<std::string>("name")});
    case 32: return finish(r, kind::AddOcrText{r.required<std::vector<OcrPage>>("pages")});
    case 33: return finish(r, kind::ScanText{r.required<ScanText>("scan")});
    case 34: return finish(r, kind::AddRedactions{r.required<std::vector<RedactItem>>("items")});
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
    default: {
      kind::ApplyRedactions k;
      k.color = r.required<Colour>("color");
      k.clean = r.required<bool>("clean");
      return finish(r, std::move(k));
    }
  }
}

}  // namespace

ReadResult<std::size_t> match_edit_kind(std::string_view name) {
  for (std::size_t i = 0; i < edit_kind_names.size(); ++i) {
    if (edit_kind_names[i] == name) return i;
  }
  return std::unexpected(json::unknown_variant(name, edit_kind_names));
}

ReadResult<Edit> read_edit(const JsonValue& value) {
  auto index = json::read_tag(value, "kind", edit_kind_names, edit_expecting);
  if (!index) return std::unexpected(std::move(index.error()));
  return read_fields(value, *index);
}

}  // namespace velmo::edit
