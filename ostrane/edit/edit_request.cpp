/*
 * Turns JSON into an `Edit`. It comes as an object with a `kind` member, or as an array with the
 * kind first and its field values after it. The kind's name is looked up in `edit_kind_names`, and
 * from then on its index there picks the reader. The case numbers, the ranges in `read_fields` and
 * the fieldless set all follow that table's order, so moving a name without changing them would
 * read one kind's fields as another's.
 */
#include "ostrane/edit/edit_request.h"

#include <cctype>

#include "velmo/base/json/messages.h"
#include "velmo/base/json/object_reader.h"
#include "velmo/base/json/read.h"
#include "velmo/edit_records/edit_fields.h"

namespace ostrane::edit {

namespace {

namespace json = velmo::json;
using json::ObjectReader;
using json::RecordForm;

constexpr std::string_view kEditExpecting = "internally tagged enum Edit";

// "struct variant Edit::InsertBlank": how messages name a kind's fields.
std::string variant_description(std::size_t index) {
  std::string name(edit_kind_names[index]);
  // The first letter is raised, so "pastePages" gives "struct variant Edit::PastePages". The cast
  // is needed because `toupper` is undefined for negative `char` values.
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return "struct variant Edit::" + name;
}

// Separates two mistakes: a kind that is not a string is a type error, while an unknown string
// gets the error from `match_edit_kind`.
ReadResult<std::size_t> read_kind(const JsonValue& kind) {
  const std::string* name = kind.as_string();
  if (!name) return std::unexpected(json::invalid_type(kind, "variant identifier"));
  return match_edit_kind(*name);
}

template <typename Kind>
ReadResult<Edit> finish(const ObjectReader& r, Kind kind) {
  // The field reads return values without a status, so errors surface here. Every reader must end
  // in this function, or a half-filled kind would pass as good.
  if (auto status = r.finish(); !status) return std::unexpected(status.error());
  return Edit{std::move(kind)};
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
      // These five may be absent and then stay empty, which `update_annot` passes on in its patch.
      k.rect = r.optional<Rect>("rect");
      k.color = r.optional<Rgba>("color");
      k.contents = r.optional<std::string>("contents");
      k.status = r.optional<std::string>("status");
      k.replies = r.optional<std::string>("replies");
      return finish(r, std::move(k));
    }
    // Stands for index 11, the only one left of the 6 to 11 that `read_fields` sends here.
    default: return finish(r, kind::AddAnnots{r.required<std::vector<AnnotItem>>("items")});
  }
}

// The kinds both programs have are read by the drawing app's field readers.
ReadResult<Edit> read_shared_fields(ObjectReader& r, std::size_t index) {
  namespace v = velmo::edit;
  switch (index) {
    case 0: return finish(r, v::read_edit_rotate(r));
    case 1: return finish(r, v::read_edit_delete(r));
    case 2: return finish(r, v::read_edit_reorder(r));
    case 3: return finish(r, v::read_edit_insert_blank(r));
    case 4: return finish(r, v::read_edit_insert_files(r));
    case 5: return finish(r, v::read_edit_duplicate(r));
    case 12: return finish(r, v::read_edit_set_field(r));
    case 13: return finish(r, v::read_edit_set_security(r));
    case 14: return finish(r, v::read_edit_set_optimize(r));
    case 16: return finish(r, v::read_edit_add_marks(r));
    case 17: return finish(r, v::read_edit_crop(r));
    case 18: return finish(r, v::read_edit_crop_to_content(r));
    case 19: return finish(r, v::read_edit_set_fields(r));
    case 20: return finish(r, v::read_edit_add_redactions(r));
    case 24: return finish(r, v::read_edit_set_info(r));
    case 25: return finish(r, v::read_edit_shrink_images(r));
    case 26: return finish(r, v::read_edit_set_outline(r));
    case 27: return finish(r, v::read_edit_set_labels(r));
    case 28: return finish(r, v::read_edit_add_fields(r));
    case 29: return finish(r, v::read_edit_add_ocr_text(r));
    case 30: return finish(r, v::read_edit_scan_text(r));
    case 31: return finish(r, v::read_edit_replace_pages(r));
    case 32: return finish(r, v::read_edit_insert_image_data(r));
    case 33: return finish(r, v::read_edit_paste_pages(r));
    case 34: return finish(r, v::read_edit_attach(r));
    // Stands for 35, the one index up to 38 that reaches this switch without a case.
    default: return finish(r, v::read_edit_detach(r));
  }
}

// The kinds of the editor's own.
ReadResult<Edit> read_own_fields(ObjectReader& r, std::size_t index) {
  switch (index) {
    case 21: {
      kind::ApplyRedactions k;
      k.color = r.required<Colour>("color");
      // Leaving out `clean` means true; a sender must say false outright.
      k.clean = r.optional<bool>("clean").value_or(true);
      return finish(r, std::move(k));
    }
    case 23: {
      // The nested options are read in the same form as the edit around them, so the form is
      // handed on through the lambda.
      const RecordForm form = r.form();
      auto opts = [form](const JsonValue& value) { return read_sanitize_options(value, form); };
      return finish(r, kind::Sanitize{r.required<velmo::edit::Sanitize>("opts", opts)});
    }
    // Stands for 38. The step count is signed, so travel can go either way.
    default: return finish(r, kind::Travel{r.required<std::int32_t>("by")});
  }
}

// Keep in step with `fieldless_edit`: an index added only here would fall to its default and
// become a redo.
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
  // These groups must match the switches they lead to. Each switch has a default that accepts
  // whatever arrives, so a wrongly routed index would be read as another kind instead of failing.
  if (index >= 6 && index <= 11) return read_annot_fields(r, index);
  if (index == 21 || index == 23 || index == 38) return read_own_fields(r, index);
  return read_shared_fields(r, index);
}

ReadResult<Edit> read_positional(const json::Array& items) {
  if (items.empty()) return std::unexpected(json::missing_field("kind"));
  auto index = read_kind(items.front());
  if (!index) return std::unexpected(std::move(index.error()));
  // Leaves out the kind itself: ["undo"] gives 0 and is accepted, ["undo", 1] gives 1 and is
  // refused.
  std::size_t given = items.size() - 1;
  if (has_no_fields(*index)) {
    if (given > 0) return std::unexpected(json::invalid_length(given, json::elements_in_sequence(0)));
    return fieldless_edit(*index);
  }
  JsonValue values = JsonValue::array();
  // Drops the kind so that the field values start at the front: ["travel", -1] becomes [-1], read
  // as `by`.
  values.as_array()->assign(items.begin() + 1, items.end());
  return read_fields(values, *index);
}

}  // namespace

ReadResult<std::size_t> match_edit_kind(std::string_view name) {
  // The match is exact, case included, and the index returned is the number the switches above
  // use.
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
  // Returns without looking at the other members, so extras beside `kind` are ignored here, unlike
  // in the array form.
  if (has_no_fields(*index)) return fieldless_edit(*index);
  return read_fields(value, *index);
}

}  // namespace ostrane::edit
