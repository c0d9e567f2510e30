#include "ostrane/edit/edit_request.h"

#include <cctype>

#include "velmo/base/json/messages.h"
#include "velmo/base/json/object_reader.h"
#include "velmo/base/json/read.h"

namespace ostrane::edit {

namespace {

namespace json = velmo::json;
using json::ObjectReader;
using json::RecordForm;

constexpr std::string_view kEditExpecting = "internally tagged enum Edit";

// "struct variant Edit::InsertBlank": how messages name a kind's fields.
std::string variant_description(std::size_t index) {
  std::string name(edit_kind_names[index]);
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return "struct variant Edit::" + name;
}

ReadResult<std::size_t> read_kind(const JsonValue& kind) {
  const std::string* name = kind.as_string();
  if (!name) return std::unexpected(json::invalid_type(kind, "variant identifier"));
  return match_edit_kind(*name);
}

template <typename Kind>
ReadResult<Edit> finish(const ObjectReader& r, Kind kind) {
  if (auto status = r.finish(); !status) return std::unexpected(status.error());
  return Edit{std::move(kind)};
}

template <typename T>
auto with_form(RecordForm form) {
  return json::detail::reader_of<T>(form);
}

ReadResult<Edit> read_page_fields(ObjectReader& r, std::size_t index) {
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
    default: return finish(r, kind::Duplicate{r.required<Uids>("uids")});
  }
}

ReadResult<Edit> read_annot_fields(ObjectReader& r, std::size_t index) {
  switch (index) {
    case 6: {
      kind::AddAnnot k;
      k.uid = r.required<PageUid>("uid");
      k.spec = r.required<AnnotSpecValue>("spec");
      return finish(r, std::move(k));
    }
    case 7: {
      kind::DeleteAnnot k;
      k.uid = r.required<PageUid>("uid");
      k.id = r.required<std::string>("id");
      return finish(r, std::move(k));
    }
    case 8: {
      kind::DuplicateAnnot k;
      k.uid = r.required<PageUid>("uid");
      k.id = r.required<std::string>("id");
      return finish(r, std::move(k));
    }
    case 9: {
      kind::ReplaceAnnot k;
      k.uid = r.required<PageUid>("uid");
      k.id = r.required<std::string>("id");
      k.spec = r.required<AnnotSpecValue>("spec");
      return finish(r, std::move(k));
    }
    case 10: {
      kind::UpdateAnnot k;
      k.uid = r.required<PageUid>("uid");
      k.id = r.required<std::string>("id");
      k.rect = r.optional<Rect>("rect");
      k.color = r.optional<Rgba>("color");
      k.contents = r.optional<std::string>("contents");
      k.status = r.optional<std::string>("status");
      k.replies = r.optional<std::string>("replies");
      return finish(r, std::move(k));
    }
    default: return finish(r, kind::AddAnnots{r.required<std::vector<AnnotItem>>("items")});
  }
}

ReadResult<Edit> read_document_fields(ObjectReader& r, std::size_t index) {
  switch (index) {
    case 12: {
      kind::SetField k;
      k.uid = r.required<PageUid>("uid");
      k.index = r.required<std::int32_t>("index");
      k.value = r.required<FieldValue>("value");
      return finish(r, std::move(k));
    }
    case 13: return finish(r, kind::SetSecurity{r.required<SecurityPlan>("plan")});
    case 14: return finish(r, kind::SetOptimize{r.optional<Optimize>("optimize")});
    case 16: return finish(r, kind::AddMarks{r.required<Marks>("marks")});
    case 17: {
      kind::Crop k;
      k.uids = r.required<Uids>("uids");
      k.margins = r.required<Rect>("margins");
      return finish(r, std::move(k));
    }
    case 18: {
      kind::CropToContent k;
      k.uids = r.required<Uids>("uids");
      k.pad = r.required<float>("pad");
      return finish(r, std::move(k));
    }
    case 19: return finish(r, kind::SetFields{r.required<std::vector<FieldItem>>("items")});
    case 20: return finish(r, kind::AddRedactions{r.required<std::vector<RedactItem>>("items")});
    case 21: {
      kind::ApplyRedactions k;
      k.color = r.required<Colour>("color");
      k.clean = r.optional<bool>("clean").value_or(true);
      return finish(r, std::move(k));
    }
    case 23: return finish(r, kind::Sanitize{r.required<SanitizeOptions>("opts")});
    case 24: return finish(r, kind::SetInfo{r.required<DocInfo>("info")});
    case 25: return finish(r, kind::ShrinkImages{r.required<Shrink>("shrink")});
    case 26: return finish(r, kind::SetOutline{r.required<std::vector<OutlineItem>>("items")});
    case 27: {
      RecordForm form = r.form();
      auto ranges = [form](const JsonValue& value) {
        return json::read_sequence<LabelRange>(
            value, [form](const JsonValue& range) { return velmo::edit::read_label_range(range, form); });
      };
      return finish(r, kind::SetLabels{r.required<std::vector<LabelRange>>("ranges", ranges)});
    }
    case 28: return finish(r, kind::AddFields{r.required<std::vector<FoundField>>("fields")});
    case 29: return finish(r, kind::AddOcrText{r.required<std::vector<OcrPage>>("pages")});
    default: return finish(r, kind::ScanText{r.required<velmo::edit::ScanText>("scan")});
  }
}

ReadResult<Edit> read_file_fields(ObjectReader& r, std::size_t index) {
  switch (index) {
    case 31: {
      kind::ReplacePages k;
      k.uids = r.required<Uids>("uids");
      k.path = r.required<std::string>("path");
      return finish(r, std::move(k));
    }
    case 32: {
      kind::InsertImageData k;
      k.data = r.required<std::string>("data");
      k.at = r.required<Position>("at");
      return finish(r, std::move(k));
    }
    case 33: {
      kind::PastePages k;
      k.from = r.required<std::uint32_t>("from");
      k.uids = r.required<Uids>("uids");
      k.at = r.required<Position>("at");
      return finish(r, std::move(k));
    }
    case 34: return finish(r, kind::Attach{r.required<std::string>("path")});
    case 35: return finish(r, kind::Detach{r.required<std::string>("name")});
    default: return finish(r, kind::Travel{r.required<std::int32_t>("by")});
  }
}

bool has_no_fields(std::size_t index) { return index == 15 || index == 22 || index == 36 || index == 37; }

Edit fieldless_edit(std::size_t index) {
  switch (index) {
    case 15: return kind::Flatten{};
    case 22: return kind::RemoveRedactions{};
    case 36: return kind::Undo{};
    default: return kind::Redo{};
  }
}

// `fields` is the object itself, or an array of the fields' values.
ReadResult<Edit> read_fields(const JsonValue& fields, std::size_t index) {
  ObjectReader r(fields, variant_description(index), json::MemberOrder::by_name, RecordForm::object_or_array);
  if (index <= 5) return read_page_fields(r, index);
  if (index <= 11) return read_annot_fields(r, index);
  if (index <= 30) return read_document_fields(r, index);
  return read_file_fields(r, index);
}

ReadResult<Edit> read_positional(const json::Array& items) {
  if (items.empty()) return std::unexpected(json::missing_field("kind"));
  auto index = read_kind(items.front());
  if (!index) return std::unexpected(std::move(index.error()));
  std::size_t given = items.size() - 1;
  if (has_no_fields(*index)) {
    if (given > 0) return std::unexpected(json::invalid_length(given, json::elements_in_sequence(0)));
    return fieldless_edit(*index);
  }
  JsonValue values = JsonValue::array();
  values.as_array()->assign(items.begin() + 1, items.end());
  return read_fields(values, *index);
}

}  // namespace

ReadResult<std::size_t> match_edit_kind(std::string_view name) {
  for (std::size_t i = 0; i < edit_kind_names.size(); ++i) {
    if (edit_kind_names[i] == name) return i;
  }
  return std::unexpected(json::unknown_variant(name, edit_kind_names));
}

ReadResult<Edit> read_edit(const JsonValue& value) {
  if (const json::Array* items = value.as_array()) return read_positional(*items);
  if (!value.as_object()) return std::unexpected(json::invalid_type(value, kEditExpecting));
  const JsonValue* kind = value.find("kind");
  if (!kind) return std::unexpected(json::missing_field("kind"));
  auto index = read_kind(*kind);
  if (!index) return std::unexpected(std::move(index.error()));
  if (has_no_fields(*index)) return fieldless_edit(*index);
  return read_fields(value, *index);
}

}  // namespace ostrane::edit
