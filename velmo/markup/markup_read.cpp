/*
 * Turns parsed JSON into markup records, or into an error text when the form is wrong. Small
 * readers for numbers, points, colours and enum names are passed as functions to an ObjectReader,
 * which is asked for one member after another. The reads hand back plain values, so a failure only
 * shows when finish is called; a record must not be used before that. Geometry takes two steps:
 * the tag picks the alternative, then geom_variant reads the members that belong to it. Only form
 * is checked here, not whether a width or scale makes sense.
 */
#include "velmo/markup/markup_read.h"

#include "velmo/base/json/messages.h"
#include "velmo/base/json/object_reader.h"
#include "velmo/base/json/read.h"
#include "velmo/base/json/tagged.h"

namespace velmo::markup {

namespace {

using json::ObjectReader;

// Binds a name table to read_enum, giving the one-argument reader that required and optional take.
// The span is captured, not the names, so the table has to outlive the returned function.
template <typename Enum>
auto enum_reader(std::span<const std::string_view> names) {
  return [names](const JsonValue& v) { return json::read_enum<Enum>(v, names); };
}

// Makes a reader for exactly n numbers. Elements are read before the length is judged, which
// decides the error reported: with n = 2, a list holding one string fails on the string's type,
// not on its length.
auto reals(std::size_t n) {
  return [n](const JsonValue& v) -> ReadResult<std::vector<double>> {
    const std::string expecting = json::array_of_length(n);
    const json::Array* items = v.as_array();
    if (!items) return std::unexpected(json::invalid_type(v, expecting));
    std::vector<double> out;
    // Stops after n elements, so a surplus one is never read: with n = 2, a third element that is
    // a string is reported as a length of 3, not as a wrong type.
    for (std::size_t i = 0; i < items->size() && i < n; ++i) {
      auto real = json::read_as<double>((*items)[i]);
      if (!real) return std::unexpected(std::move(real.error()));
      out.push_back(*real);
    }
    // Too short and too long are told apart because the messages differ: the first names the
    // expected array, the second the number of elements in the sequence.
    if (items->size() < n) return std::unexpected(json::invalid_length(items->size(), expecting));
    if (items->size() > n)
      return std::unexpected(json::invalid_length(items->size(), json::elements_in_sequence(n)));
    return out;
  };
}

// Sets no minimum or maximum count; code that needs at least two or three points has to check for
// itself.
ReadResult<std::vector<Point>> points(const JsonValue& v) {
  return json::read_sequence<Point>(v, point_from_value);
}

// Checks each channel but not how many there are, unlike rgb_from_value. A style patch's fill
// comes through here, so whoever applies the patch must look at the length before indexing.
ReadResult<std::vector<std::uint8_t>> channels(const JsonValue& v) {
  return json::read_sequence<std::uint8_t>(v, json::read_as<std::uint8_t>);
}

// The alternative is built as an argument, so its members have all been read by the time the
// status is asked for. If one of them failed, the built value is dropped and the error returned.
template <typename Variant>
ReadResult<Geom> finish(const ObjectReader& r, Variant g) {
  if (auto status = r.finish(); !status) return std::unexpected(status.error());
  return Geom{std::move(g)};
}

// Shared by the tag lookup and the member reader, so both steps describe the expected type in the
// same words.
constexpr std::string_view geom_expecting = "internally tagged enum Geom";

ReadResult<Geom> geom_variant(const JsonValue& v, std::size_t tag) {
  ObjectReader r(v, geom_expecting);
  // The tag is a position in geom_tags(), so the cases must follow the order of that table. A new
  // alternative needs its own case, or it would be read as quads.
  switch (tag) {
    case 0: return finish(r, GeomRect{r.required<Rect>("r", rect_from_value)});
    case 1: return finish(r, GeomPoly{r.required<std::vector<Point>>("pts", points)});
    case 2: {
      auto strokes = [](const JsonValue& s) { return json::read_sequence<std::vector<Point>>(s, points); };
      return finish(r, GeomInk{r.required<std::vector<std::vector<Point>>>("strokes", strokes)});
    }
    case 3: {
      GeomBox g;
      g.r = r.required<Rect>("r", rect_from_value);
      g.tip = r.optional<Point>("tip", point_from_value);
      g.knee = r.optional<Point>("knee", point_from_value);
      return finish(r, std::move(g));
    }
    case 4: return finish(r, GeomPoint{r.required<Point>("p", point_from_value)});
    // Takes the one tag left after 0 to 4, and as the default it also ensures that every path
    // returns.
    default: {
      auto rects = [](const JsonValue& s) { return json::read_sequence<Rect>(s, rect_from_value); };
      return finish(r, GeomQuads{r.required<std::vector<Rect>>("rects", rects)});
    }
  }
}

}  // namespace

ReadResult<Rgb> rgb_from_value(const JsonValue& value) {
  const std::string expecting = json::array_of_length(3);
  const json::Array* items = value.as_array();
  if (!items) return std::unexpected(json::invalid_type(value, expecting));
  // The length is checked before any channel here, the reverse of reals: a list holding only 300
  // is refused for its length, while 1, 2, 300 is refused for the last channel.
  if (items->size() != 3) return std::unexpected(json::invalid_length(items->size(), expecting));
  std::uint8_t c[3];
  for (std::size_t i = 0; i < 3; ++i) {
    auto channel = json::read_as<std::uint8_t>((*items)[i]);
    if (!channel) return std::unexpected(std::move(channel.error()));
    c[i] = *channel;
  }
  return Rgb{c[0], c[1], c[2]};
}

ReadResult<Point> point_from_value(const JsonValue& value) {
  auto v = reals(2)(value);
  if (!v) return std::unexpected(std::move(v.error()));
  // Both indexes exist, because reals(2) succeeds only with exactly two values.
  return Point{(*v)[0], (*v)[1]};
}

// Takes the four numbers in write_rect's order: x, y, w, h. A negative width or height is passed
// on as it is.
ReadResult<Rect> rect_from_value(const JsonValue& value) {
  auto v = reals(4)(value);
  if (!v) return std::unexpected(std::move(v.error()));
  return Rect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
}

ReadResult<MarkupKind> kind_from_value(const JsonValue& value) {
  return json::read_enum<MarkupKind>(value, kind_names());
}

ReadResult<Geom> geom_from_value(const JsonValue& value) {
  auto tag = json::read_tag(value, "t", geom_tags(), geom_expecting);
  // A missing or unknown tag ends the read here, before any member is looked at, so geom_variant
  // only sees a valid position.
  if (!tag) return std::unexpected(std::move(tag.error()));
  return geom_variant(value, *tag);
}

// Members stay optional in the result, so a patch that sets bold to false can be told from one
// that does not mention it. The last three, size, widthU and fontU, have no counterpart among the
// members style_from_value reads.
ReadResult<StylePatch> style_patch_from_value(const JsonValue& value) {
  ObjectReader r(value, "struct StylePatch");
  StylePatch p;
  p.color = r.optional<Rgb>("color", rgb_from_value);
  p.width = r.optional<double>("width");
  p.opacity = r.optional<double>("opacity");
  p.fill = r.optional<std::vector<std::uint8_t>>("fill", channels);
  p.fillOpacity = r.optional<double>("fillOpacity");
  p.fontSize = r.optional<double>("fontSize");
  p.textColor = r.optional<Rgb>("textColor", rgb_from_value);
  p.line = r.optional<LineStyle>("line", enum_reader<LineStyle>(line_style_names()));
  p.head = r.optional<LineEnd>("head", enum_reader<LineEnd>(line_end_names()));
  p.tail = r.optional<LineEnd>("tail", enum_reader<LineEnd>(line_end_names()));
  p.font = r.optional<FontFamily>("font", enum_reader<FontFamily>(font_family_names()));
  p.bold = r.optional<bool>("bold");
  p.italic = r.optional<bool>("italic");
  p.align = r.optional<TextAlign>("align", enum_reader<TextAlign>(text_align_names()));
  p.cloud = r.optional<double>("cloud");
  p.rounded = r.optional<bool>("rounded");
  p.size = r.optional<double>("size");
  p.widthU = r.optional<double>("widthU");
  p.fontU = r.optional<double>("fontU");
  // Gives back the patch only if every read went well; one bad member fails the whole patch, so no
  // half-read one gets out.
  return r.finish(std::move(p));
}

// Unlike a patch, this has to describe a complete style. A new member read with required would
// refuse texts written without it; defaulted, as used for rounded, accepts them.
ReadResult<Style> style_from_value(const JsonValue& value) {
  ObjectReader r(value, "struct Style");
  Style s;
  s.color = r.required<Rgb>("color", rgb_from_value);
  s.width = r.required<double>("width");
  s.opacity = r.required<double>("opacity");
  s.fill = r.optional<Rgb>("fill", rgb_from_value);
  s.fillOpacity = r.required<double>("fillOpacity");
  s.fontSize = r.required<double>("fontSize");
  s.textColor = r.required<Rgb>("textColor", rgb_from_value);
  s.line = r.required<LineStyle>("line", enum_reader<LineStyle>(line_style_names()));
  s.head = r.required<LineEnd>("head", enum_reader<LineEnd>(line_end_names()));
  s.tail = r.required<LineEnd>("tail", enum_reader<LineEnd>(line_end_names()));
  s.font = r.required<FontFamily>("font", enum_reader<FontFamily>(font_family_names()));
  s.bold = r.required<bool>("bold");
  s.italic = r.required<bool>("italic");
  s.align = r.required<TextAlign>("align", enum_reader<TextAlign>(text_align_names()));
  s.cloud = r.required<double>("cloud");
  s.rounded = r.defaulted<bool>("rounded", false);
  return r.finish(std::move(s));
}

// The result is a plain Scale and cannot express "no scale". A caller that also accepts the null
// from write_scale has to handle it first, and one that divides by mmPerPt has to rule out zero.
ReadResult<Scale> scale_from_value(const JsonValue& value) {
  ObjectReader r(value, "struct Scale");
  Scale s;
  s.mmPerPt = r.required<double>("mmPerPt");
  s.label = r.required<std::string>("label");
  return r.finish(std::move(s));
}

}  // namespace velmo::markup
