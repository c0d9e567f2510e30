#include "velmo/markup/markup_json.h"

namespace velmo::markup {

namespace {

template <typename T, typename F>
ordered_json array_of(const std::vector<T>& items, F&& each) {
  ordered_json out = ordered_json::array();
  for (const T& item : items) out.push_back(each(item));
  return out;
}

ordered_json opt_rgb(const std::optional<Rgb>& c) { return c ? rgb_json(*c) : ordered_json(); }
ordered_json opt_point(const std::optional<Point>& p) {
  return p ? point_json(*p) : ordered_json();
}
template <typename T>
ordered_json opt_value(const std::optional<T>& v) {
  return v ? ordered_json(*v) : ordered_json();
}
std::string name(auto value) { return std::string(enum_name(value)); }

struct GeomJson {
  ordered_json out = ordered_json::object();
  void operator()(const GeomRect& g) { out["r"] = rect_json(g.r); }
  void operator()(const GeomPoly& g) { out["pts"] = array_of(g.pts, point_json); }
  void operator()(const GeomInk& g) {
    out["strokes"] = array_of(g.strokes, [](const auto& s) { return array_of(s, point_json); });
  }
  void operator()(const GeomBox& g) {
    out["r"] = rect_json(g.r);
    out["tip"] = opt_point(g.tip);
    out["knee"] = opt_point(g.knee);
  }
  void operator()(const GeomPoint& g) { out["p"] = point_json(g.p); }
  void operator()(const GeomQuads& g) { out["rects"] = array_of(g.rects, rect_json); }
};

ordered_json path_json(const ShapePath& p) {
  ordered_json out = ordered_json::object();
  out["d"] = path_data(p.ops);
  out["stroke"] = opt_rgb(p.stroke);
  out["width"] = p.width;
  out["fill"] = opt_rgb(p.fill);
  out["opacity"] = p.opacity;
  out["fillOpacity"] = p.fillOpacity;
  out["multiply"] = p.multiply;
  out["dash"] = p.dash ? ordered_json(*p.dash) : ordered_json();
  out["round"] = p.round;
  return out;
}

ordered_json text_json(const ShapeText& t) {
  ordered_json out = ordered_json::object();
  out["x"] = t.x;
  out["y"] = t.y;
  out["size"] = t.size;
  out["text"] = t.text;
  out["color"] = rgb_json(t.color);
  out["angle"] = t.angle;
  out["font"] = name(t.font);
  out["bold"] = t.bold;
  out["italic"] = t.italic;
  out["opacity"] = t.opacity;
  return out;
}

}  // namespace

ordered_json rgb_json(Rgb c) { return ordered_json::array({c.r, c.g, c.b}); }
ordered_json point_json(Point p) { return ordered_json::array({p.x, p.y}); }
ordered_json rect_json(Rect r) { return ordered_json::array({r.x, r.y, r.w, r.h}); }

ordered_json geom_json(const Geom& geom) {
  GeomJson writer;
  writer.out["t"] = std::string(geom_tag(geom));
  std::visit(writer, geom);
  return std::move(writer.out);
}

ordered_json style_json(const Style& s) {
  ordered_json out = ordered_json::object();
  out["color"] = rgb_json(s.color);
  out["width"] = s.width;
  out["opacity"] = s.opacity;
  out["fill"] = opt_rgb(s.fill);
  out["fillOpacity"] = s.fillOpacity;
  out["fontSize"] = s.fontSize;
  out["textColor"] = rgb_json(s.textColor);
  out["line"] = name(s.line);
  out["head"] = name(s.head);
  out["tail"] = name(s.tail);
  out["font"] = name(s.font);
  out["bold"] = s.bold;
  out["italic"] = s.italic;
  out["align"] = name(s.align);
  out["cloud"] = s.cloud;
  out["rounded"] = s.rounded;
  return out;
}

ordered_json scale_json(const std::optional<Scale>& scale) {
  if (!scale) return nullptr;
  ordered_json out = ordered_json::object();
  out["mmPerPt"] = scale->mmPerPt;
  out["label"] = scale->label;
  return out;
}

ordered_json reply_json(const Reply& r) {
  ordered_json out = ordered_json::object();
  out["nm"] = r.nm;
  out["author"] = r.author;
  out["date"] = r.date;
  out["text"] = r.text;
  return out;
}

ordered_json shape_json(const Shape& shape) {
  ordered_json out = ordered_json::object();
  out["paths"] = array_of(shape.paths, path_json);
  out["texts"] = array_of(shape.texts, text_json);
  return out;
}

ordered_json measure_json(const std::optional<MeasureInfo>& m) {
  if (!m) return nullptr;
  ordered_json out = ordered_json::object();
  out["value"] = m->value;
  out["quantity"] = m->quantity;
  out["shown"] = m->shown;
  out["unit"] = m->unit;
  out["text"] = m->text;
  out["perimeter"] = opt_value(m->perimeter);
  out["perimeterText"] = opt_value(m->perimeterText);
  out["volume"] = opt_value(m->volume);
  out["volumeText"] = opt_value(m->volumeText);
  return out;
}

ordered_json markup_view_json(const MarkupView& view) {
  const Markup& m = view.markup;
  ordered_json out = ordered_json::object();
  out["id"] = m.id;
  out["no"] = m.no;
  out["kind"] = std::string(kind_name(m.kind));
  out["page"] = m.page;
  out["geom"] = geom_json(m.geom);
  out["style"] = style_json(m.style);
  out["subject"] = m.subject;
  out["comment"] = m.comment;
  out["text"] = m.text;
  out["author"] = m.author;
  out["created"] = m.created;
  out["modified"] = m.modified;
  out["status"] = m.status;
  out["assignee"] = m.assignee;
  out["replies"] = array_of(m.replies, reply_json);
  out["scale"] = scale_json(m.scale);
  out["depth"] = opt_value(m.depth);
  out["nm"] = m.nm;
  out["editable"] = m.editable;
  out["subtype"] = m.subtype;
  out["shape"] = shape_json(view.shape);
  out["measure"] = measure_json(view.measure);
  out["bbox"] = rect_json(view.bbox);
  out["typeName"] = std::string(view.typeName);
  return out;
}

}  // namespace velmo::markup
