/*
 * Turns annotation specs into JSON text and back. On the way in, read_json picks a reader by the
 * "kind" member, and the reader fills one spec struct through an ObjectReader, whose finish gives
 * the spec or the error. On the way out, the visitor in ser_annot_spec chooses a tree_of overload
 * by the spec's type and writes the tree it builds. Both directions share the name tables for
 * markup styles and dashes. The last function uses the reading half to fetch a redaction's label.
 */
#include "ostrane/session/annot_spec.h"

#include <nlohmann/json.hpp>

#include "velmo/base/json/tagged.h"
#include "velmo/base/json/write.h"
#include "velmo/doc/annot_spec_json.h"
#include "velmo/doc/annot_string.h"
#include "velmo/edit_records/annot_spec_members.h"
#include "velmo/pdf/json_float.h"
#include "velmo/text/utf8.h"

namespace ostrane::annots {

namespace {

namespace json = velmo::json;
using Json = nlohmann::ordered_json;
using json::ObjectReader;
template <typename T>
using ReadResult = velmo::edit::ReadResult<T>;

// The style and dash names are matched exactly; null is no dash.
template <typename Enum, std::size_t N>
auto enum_reader(const std::array<std::string_view, N>& names) {
  // The lambda holds names by reference, so the table must outlive the reader; a temporary array
  // would not do. A value that is not a string gets a type error before any name is compared.
  return [&names](const JsonValue& value) -> ReadResult<Enum> {
    if (!value.as_string()) return std::unexpected(json::invalid_type(value, "a string"));
    return json::read_enum<Enum>(value, names);
  };
}

ObjectReader reader_for(const JsonValue& value, std::string_view variant) {
  return ObjectReader(value, "struct variant AnnotSpec::" + std::string(variant), json::MemberOrder::document);
}

// The readers below follow this pattern: members come back as plain values, and only finish yields
// a ReadResult. A reader must therefore end with finish and should not act on a member before it.
ReadResult<AnnotSpec> read_markup(const JsonValue& value) {
  auto r = reader_for(value, "Markup");
  MarkupSpec spec;
  spec.style = r.required<MarkupStyle>("style", enum_reader<MarkupStyle>(markup_style_names));
  spec.rects = r.required<std::vector<Rect>>("rects");
  spec.color = r.required<Colour>("color");
  spec.opacity = r.required<float>("opacity");
  spec.text = r.optional<std::string>("text");
  return r.finish(AnnotSpec{std::move(spec)});
}

ReadResult<AnnotSpec> read_note(const JsonValue& value) {
  auto r = reader_for(value, "Note");
  NoteSpec spec;
  spec.x = r.required<float>("x");
  spec.y = r.required<float>("y");
  spec.color = r.required<Colour>("color");
  spec.contents = r.required<std::string>("contents");
  return r.finish(AnnotSpec{std::move(spec)});
}

ReadResult<AnnotSpec> read_ink(const JsonValue& value) {
  auto r = reader_for(value, "Ink");
  InkSpec spec;
  spec.strokes = r.required<std::vector<Stroke>>("strokes");
  spec.color = r.required<Colour>("color");
  spec.width = r.required<float>("width");
  spec.opacity = r.required<float>("opacity");
  return r.finish(AnnotSpec{std::move(spec)});
}

ReadResult<AnnotSpec> read_shape(const JsonValue& value) {
  auto r = reader_for(value, "Shape");
  ShapeSpec spec;
  spec.ellipse = r.required<bool>("ellipse");
  spec.rect = r.required<Rect>("rect");
  spec.color = r.required<Colour>("color");
  spec.fill = r.optional<Colour>("fill");
  spec.width = r.required<float>("width");
  spec.opacity = r.required<float>("opacity");
  // An object without dash reads as solid and one without rounded as false, so neither member has
  // to be present. read_line treats dash and both the same way.
  spec.dash = r.defaulted<DashStyle>("dash", DashStyle::solid, enum_reader<DashStyle>(dash_style_names));
  spec.rounded = r.defaulted<bool>("rounded", false);
  return r.finish(AnnotSpec{std::move(spec)});
}

ReadResult<AnnotSpec> read_line(const JsonValue& value) {
  auto r = reader_for(value, "Line");
  LineSpec spec;
  spec.from = r.required<Point>("from");
  spec.to = r.required<Point>("to");
  spec.arrow = r.required<bool>("arrow");
  spec.color = r.required<Colour>("color");
  spec.width = r.required<float>("width");
  spec.opacity = r.required<float>("opacity");
  spec.dash = r.defaulted<DashStyle>("dash", DashStyle::solid, enum_reader<DashStyle>(dash_style_names));
  spec.both = r.defaulted<bool>("both", false);
  return r.finish(AnnotSpec{std::move(spec)});
}

ReadResult<AnnotSpec> read_image(const JsonValue& value) {
  auto r = reader_for(value, "Image");
  ImageSpec spec = velmo::edit::read_image_members(r);
  return r.finish(AnnotSpec{std::move(spec)});
}

ReadResult<AnnotSpec> read_text(const JsonValue& value) {
  auto r = reader_for(value, "Text");
  TextSpec spec = velmo::edit::read_text_members(r);
  return r.finish(AnnotSpec{std::move(spec)});
}

ReadResult<AnnotSpec> read_callout(const JsonValue& value) {
  auto r = reader_for(value, "Callout");
  CalloutSpec spec;
  // The text members and tip sit side by side in one object, so one reader takes both; tree_of for
  // a callout writes the same flat form.
  spec.box = velmo::edit::read_text_members(r);
  spec.tip = r.required<Point>("tip");
  return r.finish(AnnotSpec{std::move(spec)});
}

ReadResult<AnnotSpec> read_redact(const JsonValue& value) {
  auto r = reader_for(value, "Redact");
  RedactSpec spec = velmo::edit::read_redact_members(r);
  return r.finish(AnnotSpec{std::move(spec)});
}

// Json stores floating numbers as double, where 0.1f is 0.10000000149..., so the floats written
// here go through json_float instead of straight in.
Json number(float value) { return velmo::pdf::json_float(value); }

Json colour(const Colour& c) { return Json::array({c[0], c[1], c[2]}); }

template <std::size_t N>
Json numbers(const std::array<float, N>& values) {
  Json out = Json::array();
  for (float v : values) out.push_back(number(v));
  return out;
}

// The enum's value is the index into the names, so the two must keep the same order.
Json dash_name(DashStyle dash) { return dash_style_names[static_cast<std::size_t>(dash)]; }

Json tree_of(const MarkupSpec& s) {
  // Starts as an array because a default Json is null: a spec without rects must give [] and not
  // null. The strokes and their points below do the same.
  Json rects = Json::array();
  for (const Rect& r : s.rects) rects.push_back(numbers(r));
  return Json{{"kind", "markup"},
              {"style", markup_style_names[static_cast<std::size_t>(s.style)]},
              {"rects", std::move(rects)},
              {"color", colour(s.color)},
              {"opacity", number(s.opacity)},
              {"text", s.text ? Json(*s.text) : Json(nullptr)}};
}

Json tree_of(const NoteSpec& s) {
  return Json{{"kind", "note"}, {"x", number(s.x)}, {"y", number(s.y)}, {"color", colour(s.color)},
              {"contents", s.contents}};
}

Json tree_of(const InkSpec& s) {
  Json strokes = Json::array();
  for (const Stroke& stroke : s.strokes) {
    Json points = Json::array();
    for (const Point& p : stroke) points.push_back(numbers(p));
    strokes.push_back(std::move(points));
  }
  return Json{{"kind", "ink"}, {"strokes", std::move(strokes)}, {"color", colour(s.color)},
              {"width", number(s.width)}, {"opacity", number(s.opacity)}};
}

Json tree_of(const ShapeSpec& s) {
  return Json{{"kind", "shape"},
              {"ellipse", s.ellipse},
              {"rect", numbers(s.rect)},
              {"color", colour(s.color)},
              {"fill", s.fill ? colour(*s.fill) : Json(nullptr)},
              {"width", number(s.width)},
              {"opacity", number(s.opacity)},
              {"dash", dash_name(s.dash)},
              {"rounded", s.rounded}};
}

Json tree_of(const LineSpec& s) {
  return Json{{"kind", "line"},          {"from", numbers(s.from)},       {"to", numbers(s.to)},
              {"arrow", s.arrow},         {"color", colour(s.color)},      {"width", number(s.width)},
              {"opacity", number(s.opacity)}, {"dash", dash_name(s.dash)}, {"both", s.both}};
}

// Only the kind is written; the image's own members stay out of the text.
Json tree_of(const ImageSpec&) { return Json{{"kind", "image"}}; }
// Text and redaction specs borrow velmo's tree, which takes its own variant, hence the wrapping.
Json tree_of(const TextSpec& s) { return velmo::doc::annot_spec_tree(velmo::edit::AnnotSpec{s}); }
Json tree_of(const RedactSpec& s) { return velmo::doc::annot_spec_tree(velmo::edit::AnnotSpec{s}); }

Json tree_of(const CalloutSpec& s) {
  Json out = tree_of(s.box);
  // The tree came from the text box, so its kind has to be replaced, or the result would be read
  // back as plain text without its tip.
  out["kind"] = "callout";
  out["tip"] = numbers(s.tip);
  return out;
}

}  // namespace

ReadResult<AnnotSpec> read_json(json::Tag<AnnotSpec>, const JsonValue& value) {
  auto kind = json::read_tag(value, "kind", annot_kind_names, "internally tagged enum AnnotSpec",
                             json::TagIndex::accepted);
  if (!kind) return std::unexpected(std::move(kind.error()));
  using Reader = ReadResult<AnnotSpec> (*)(const JsonValue&);
  // The kind read above is a position in annot_kind_names, so this table must follow the same
  // order: 3 is read_shape and 7 is read_callout. The index is used unchecked, so a new kind needs
  // its reader here too.
  static constexpr std::array<Reader, 9> readers{read_markup, read_note,  read_ink,     read_shape, read_line,
                                                 read_image,  read_text, read_callout, read_redact};
  return readers[*kind](value);
}

std::string ser_annot_spec(const AnnotSpec& spec) {
  return json::write_json(std::visit([](const auto& s) { return tree_of(s); }, spec));
}

std::expected<AnnotSpec, std::string> de_annot_spec(std::string_view text) {
  return json::read_text<AnnotSpec>(text);
}

// Gives the annotation's label text, not its spec. A stored redaction spec supplies its label; for
// anything else the OverlayText entry is used. Both are trimmed of white space.
std::string stored_annot_spec(const velmo::pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  const std::string stored = velmo::doc::annot_string(pdf, annot, kSpecKey);
  if (stored.starts_with(kRedactSpecStart)) {
    auto spec = de_annot_spec(stored);
    // Points into spec, so it must not outlive it. It is null both for text that does not parse
    // and for a spec of another kind.
    const auto* mark = spec ? std::get_if<RedactSpec>(&*spec) : nullptr;
    // A redaction spec that cannot be read or has no label gives an empty string; OverlayText is
    // not tried then.
    if (!mark || !mark->label) return {};
    return std::string(velmo::text::trim_unicode_white_space(*mark->label));
  }
  return std::string(velmo::text::trim_unicode_white_space(velmo::doc::annot_string(pdf, annot, "OverlayText")));
}

}  // namespace ostrane::annots
