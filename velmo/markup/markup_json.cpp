/*
 * Writes a markup view as JSON by walking the record and handing each nested part to a writer of
 * its own. The writers share one rule: the caller writes the key, then the writer puts out exactly
 * one value, with null standing for an absent one, so keys and values stay paired. GeomWriter is
 * the exception, since it adds keys to an object that is already open. Member order in the text is
 * simply the order of the calls. Rects, colours, geometry and styles use the same keys and element
 * order that the readers in markup_read.cpp expect, so the two sides have to change together.
 */
#include "velmo/markup/markup_json.h"

namespace velmo::markup {

namespace {

void write_point(JsonOut& out, Point p) { out.begin_array().value(p.x).value(p.y).end_array(); }

// The key is already written when this runs, so an absent point has to produce a value; writing
// nothing would leave the key without one.
void write_opt_point(JsonOut& out, const std::optional<Point>& p) {
  if (p)
    write_point(out, *p);
  else
    out.null();
}

void write_opt_rgb(JsonOut& out, const std::optional<Rgb>& c) {
  if (c)
    write_rgb(out, *c);
  else
    out.null();
}

void write_points(JsonOut& out, const std::vector<Point>& pts) {
  out.begin_array();
  for (const Point& p : pts) write_point(out, p);
  out.end_array();
}

// The auto parameter makes this a template, so one function serves every enum that has an
// enum_name overload. Enums go out as names, which keeps the text independent of their numeric
// values.
void write_name(JsonOut& out, auto value) { out.value(enum_name(value)); }

// Adds the members of one alternative to the object write_geom has opened, and so neither opens
// nor closes it. The keys are those geom_variant asks for under the same tag.
struct GeomWriter {
  JsonOut& out;
  void operator()(const GeomRect& g) { write_rect(out.key("r"), g.r); }
  void operator()(const GeomPoly& g) { write_points(out.key("pts"), g.pts); }
  void operator()(const GeomInk& g) {
    // Three levels of array: strokes, points, coordinates. A single stroke of two points becomes
    // one array holding one array of two pairs, and a drawing without strokes gives an empty
    // array.
    out.key("strokes").begin_array();
    for (const auto& stroke : g.strokes) write_points(out, stroke);
    out.end_array();
  }
  void operator()(const GeomBox& g) {
    write_rect(out.key("r"), g.r);
    write_opt_point(out.key("tip"), g.tip);
    write_opt_point(out.key("knee"), g.knee);
  }
  void operator()(const GeomPoint& g) { write_point(out.key("p"), g.p); }
  void operator()(const GeomQuads& g) {
    out.key("rects").begin_array();
    for (const Rect& r : g.rects) write_rect(out, r);
    out.end_array();
  }
};

void write_path(JsonOut& out, const ShapePath& p) {
  out.begin_object();
  // The callback fills in the string value from the path's ops, so no separate string has to be
  // built here first.
  out.key("d").plain_string([&](std::string& text) { append_path_data(text, p.ops); });
  write_opt_rgb(out.key("stroke"), p.stroke);
  out.key("width").value(p.width);
  write_opt_rgb(out.key("fill"), p.fill);
  out.key("opacity").value(p.opacity);
  out.key("fillOpacity").value(p.fillOpacity);
  out.key("multiply").value(p.multiply);
  out.key("dash");
  // No dash and an empty dash list stay distinct: the first is written as null, the second as an
  // empty array.
  if (p.dash) {
    out.begin_array();
    for (double d : *p.dash) out.value(d);
    out.end_array();
  } else {
    out.null();
  }
  out.key("round").value(p.round);
  out.end_object();
}

void write_text(JsonOut& out, const ShapeText& t) {
  out.begin_object();
  out.key("x").value(t.x);
  out.key("y").value(t.y);
  out.key("size").value(t.size);
  out.key("text").value(t.text);
  write_rgb(out.key("color"), t.color);
  out.key("angle").value(t.angle);
  write_name(out.key("font"), t.font);
  out.key("bold").value(t.bold);
  out.key("italic").value(t.italic);
  out.key("opacity").value(t.opacity);
  out.end_object();
}

// The reply's object member is not written, although replies_eq compares it. Two replies can
// therefore differ there and still give the same text.
void write_reply(JsonOut& out, const Reply& r) {
  out.begin_object();
  out.key("nm").value(r.nm);
  out.key("author").value(r.author);
  out.key("date").value(r.date);
  out.key("text").value(r.text);
  out.end_object();
}

// For optionals whose content JsonOut takes directly, such as numbers and strings. Points and
// colours are written as arrays and have their own helpers above.
template <typename T>
void write_opt(JsonOut& out, const std::optional<T>& v) {
  if (v)
    out.value(*v);
  else
    out.null();
}

}  // namespace

void write_rgb(JsonOut& out, Rgb c) { out.begin_array().value(c.r).value(c.g).value(c.b).end_array(); }

// The elements are known by position alone: x, y, w, h, as rect_from_value reads them back.
// Swapping two would still give valid JSON with a different rect.
void write_rect(JsonOut& out, Rect r) {
  out.begin_array().value(r.x).value(r.y).value(r.w).value(r.h).end_array();
}

void write_geom(JsonOut& out, const Geom& geom) {
  out.begin_object();
  // The tag goes in ahead of the members and tells a reader which of them to expect:
  // geom_from_value chooses the alternative by it.
  out.key("t").value(geom_tag(geom));
  std::visit(GeomWriter{out}, geom);
  out.end_object();
}

// Writes the sixteen members style_from_value reads, under the same keys. Only fill can be absent
// here, and it is then null, which that reader takes as no fill.
void write_style(JsonOut& out, const Style& s) {
  out.begin_object();
  write_rgb(out.key("color"), s.color);
  out.key("width").value(s.width);
  out.key("opacity").value(s.opacity);
  write_opt_rgb(out.key("fill"), s.fill);
  out.key("fillOpacity").value(s.fillOpacity);
  out.key("fontSize").value(s.fontSize);
  write_rgb(out.key("textColor"), s.textColor);
  write_name(out.key("line"), s.line);
  write_name(out.key("head"), s.head);
  write_name(out.key("tail"), s.tail);
  write_name(out.key("font"), s.font);
  out.key("bold").value(s.bold);
  out.key("italic").value(s.italic);
  write_name(out.key("align"), s.align);
  out.key("cloud").value(s.cloud);
  out.key("rounded").value(s.rounded);
  out.end_object();
}

void write_scale(JsonOut& out, const std::optional<Scale>& scale) {
  // Returning here matters: null is already the whole value, and an object after it would be a
  // second value for the same key.
  if (!scale) {
    out.null();
    return;
  }
  out.begin_object();
  out.key("mmPerPt").value(scale->mmPerPt);
  out.key("label").value(scale->label);
  out.end_object();
}

// Both keys are written even when a list is empty, so a shape without texts still carries an empty
// texts array.
void write_shape(JsonOut& out, const Shape& shape) {
  out.begin_object();
  out.key("paths").begin_array();
  for (const ShapePath& p : shape.paths) write_path(out, p);
  out.end_array();
  out.key("texts").begin_array();
  for (const ShapeText& t : shape.texts) write_text(out, t);
  out.end_array();
  out.end_object();
}

void write_measure(JsonOut& out, const std::optional<MeasureInfo>& m) {
  if (!m) {
    out.null();
    return;
  }
  out.begin_object();
  out.key("value").value(m->value);
  out.key("quantity").value(m->quantity);
  out.key("shown").value(m->shown);
  out.key("unit").value(m->unit);
  out.key("text").value(m->text);
  // These four are tested one by one. A measure with a perimeter but no volume has null under
  // volume, and a number's presence does not imply that of its text.
  write_opt(out.key("perimeter"), m->perimeter);
  write_opt(out.key("perimeterText"), m->perimeterText);
  write_opt(out.key("volume"), m->volume);
  write_opt(out.key("volumeText"), m->volumeText);
  out.end_object();
}

// Mixes two sources: the stored record, and the values the view carries beside it, which come
// last. The record's origin is left out, so two markups that markup_eq tells apart by origin alone
// give the same text.
void write_markup(JsonOut& out, const MarkupView& view) {
  const Markup& m = view.markup;
  out.begin_object();
  out.key("id").value(m.id);
  out.key("no").value(m.no);
  out.key("kind").value(kind_name(m.kind));
  out.key("page").value(m.page);
  write_geom(out.key("geom"), m.geom);
  write_style(out.key("style"), m.style);
  out.key("subject").value(m.subject);
  out.key("comment").value(m.comment);
  out.key("text").value(m.text);
  out.key("author").value(m.author);
  out.key("created").value(m.created);
  out.key("modified").value(m.modified);
  out.key("status").value(m.status);
  out.key("assignee").value(m.assignee);
  out.key("replies").begin_array();
  for (const Reply& r : m.replies) write_reply(out, r);
  out.end_array();
  write_scale(out.key("scale"), m.scale);
  write_opt(out.key("depth"), m.depth);
  out.key("nm").value(m.nm);
  out.key("editable").value(m.editable);
  out.key("subtype").value(m.subtype);
  write_shape(out.key("shape"), view.shape);
  write_measure(out.key("measure"), view.measure);
  write_rect(out.key("bbox"), view.bbox);
  out.key("typeName").value(view.typeName);
  out.end_object();
}

// The writer exists only for this call and starts at the outermost level, so the object belongs to
// no enclosing array or key.
void serialize_markup(const MarkupView& view, std::string& out) {
  JsonOut writer(out);
  write_markup(writer, view);
}

}  // namespace velmo::markup
