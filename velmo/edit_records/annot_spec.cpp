#include "velmo/edit_records/annot_spec.h"

#include <array>
#include <string_view>

#include "velmo/base/json/tagged.h"

namespace velmo::edit {

namespace {

constexpr std::array<std::string_view, 3> stamp_kinds{"image", "text", "redact"};

// Each kind reads its members from the same object; `kind` is not one of
// them, so it is passed over like any member the kind does not know.
ReadResult<AnnotSpec> read_image(const JsonValue& value) {
  auto r = record_reader(value, "struct variant AnnotSpec::Image");
  ImageStamp stamp;
  stamp.rect = r.required<Rect>("rect");
  stamp.png = r.required<std::string>("png");
  stamp.label = r.required<std::string>("label");
  stamp.opacity = r.defaulted<float>("opacity", 1.0f);
  return r.finish(AnnotSpec{std::move(stamp)});
}

ReadResult<AnnotSpec> read_text(const JsonValue& value) {
  auto r = record_reader(value, "struct variant AnnotSpec::Text");
  TextStamp stamp;
  stamp.x = r.required<float>("x");
  stamp.y = r.required<float>("y");
  stamp.text = r.required<std::string>("text");
  stamp.size = r.required<float>("size");
  stamp.color = r.required<Colour>("color");
  stamp.opacity = r.defaulted<float>("opacity", 1.0f);
  return r.finish(AnnotSpec{std::move(stamp)});
}

ReadResult<AnnotSpec> read_redact(const JsonValue& value) {
  auto r = record_reader(value, "struct variant AnnotSpec::Redact");
  RedactMark mark;
  mark.rects = r.required<std::vector<Rect>>("rects");
  mark.label = r.optional<std::string>("label");
  return r.finish(AnnotSpec{std::move(mark)});
}

}  // namespace

ReadResult<AnnotSpec> read_json(json::Tag<AnnotSpec>, const JsonValue& value) {
  auto kind = json::read_tag(value, "kind", stamp_kinds, "internally tagged enum AnnotSpec",
                             json::TagIndex::accepted);
  if (!kind) return std::unexpected(std::move(kind.error()));
  switch (*kind) {
    case 0: return read_image(value);
    case 1: return read_text(value);
    default: return read_redact(value);
  }
}

}  // namespace velmo::edit
