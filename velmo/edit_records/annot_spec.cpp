/*
 * Reads one stamp or redaction mark from a JSON object. The `kind` member is read first and picks
 * one of three member readers; read_kind then runs that reader over the same object and wraps the
 * result in the variant. The member readers take a reader made by their caller and leave finish to
 * it, so they can also fill part of a larger record.
 */
#include "velmo/edit_records/annot_spec.h"

#include "velmo/edit_records/annot_spec_members.h"

#include <array>
#include <string_view>

#include "velmo/base/json/tagged.h"

namespace velmo::edit {

namespace {

// The place of a name here is the case number in read_json below, and it matches the order of the
// variant's alternatives. "text" is 1, as is the index 1, so the three must change together.
constexpr std::array<std::string_view, 3> stamp_kinds{"image", "text", "redact"};

// Each kind reads its members from the same object; `kind` is not one of
// them, so it is passed over like any member the kind does not know.
template <typename Stamp>
ReadResult<AnnotSpec> read_kind(const JsonValue& value, std::string_view expecting,
                                Stamp (*members)(json::ObjectReader&)) {
  // `Stamp` is deduced from the function passed in. The members come back as plain values, so
  // success or failure is known only from finish, which must come last.
  auto r = record_reader(value, expecting);
  Stamp stamp = members(r);
  return r.finish(AnnotSpec{std::move(stamp)});
}

}  // namespace

ReadResult<AnnotSpec> read_json(json::Tag<AnnotSpec>, const JsonValue& value) {
  auto kind = json::read_tag(value, "kind", stamp_kinds, "internally tagged enum AnnotSpec",
                             json::TagIndex::accepted);
  if (!kind) return std::unexpected(std::move(kind.error()));
  switch (*kind) {
    case 0: return read_kind(value, "struct variant AnnotSpec::Image", read_image_members);
    case 1: return read_kind(value, "struct variant AnnotSpec::Text", read_text_members);
    default: return read_kind(value, "struct variant AnnotSpec::Redact", read_redact_members);
  }
}

ImageStamp read_image_members(json::ObjectReader& r) {
  ImageStamp stamp;
  stamp.rect = r.required<Rect>("rect");
  stamp.png = r.required<std::string>("png");
  stamp.label = r.required<std::string>("label");
  // Opacity is the one member that may be left out here; the stamp is then fully opaque.
  stamp.opacity = r.defaulted<float>("opacity", 1.0f);
  return stamp;
}

TextStamp read_text_members(json::ObjectReader& r) {
  TextStamp stamp;
  stamp.x = r.required<float>("x");
  stamp.y = r.required<float>("y");
  stamp.text = r.required<std::string>("text");
  stamp.size = r.required<float>("size");
  stamp.color = r.required<Colour>("color");
  stamp.opacity = r.defaulted<float>("opacity", 1.0f);
  return stamp;
}

RedactMark read_redact_members(json::ObjectReader& r) {
  RedactMark mark;
  mark.rects = r.required<std::vector<Rect>>("rects");
  // A mark without a label keeps an empty optional, which stays distinct from a label of "".
  mark.label = r.optional<std::string>("label");
  return mark;
}

}  // namespace velmo::edit
