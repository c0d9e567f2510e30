/*
 * Builds the PDF dictionaries for markups, their replies and the sheet's scale. markup_annotation
 * sets the common entries on a new or existing dictionary, adds a private dictionary with the
 * style and status, and stops there unless a redraw is asked for. A redraw drops the old drawing
 * keys, computes the shape once and takes both the annotation rectangle and the appearance stream
 * from it, while kind_keys adds the subtype and geometry. Geometry is in view coordinates and
 * passes through the page frame on its way into the file. The measure dictionary is shared by
 * measured annotations and the page's viewport.
 */
#include "velmo/markup/write/annotation_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "velmo/markup/shape.h"
#include "velmo/markup/write/appearance.h"
#include "velmo/markup/write/pdf_geometry.h"
#include "velmo/text/utf8.h"

namespace velmo::markup {

namespace {

PdfObject date_object(std::string_view timestamp) { return pdf_text_string(pdf_date(timestamp)); }

// A comment of nothing but white space counts as no comment, so a measurement then shows its value
// instead.
bool blank(std::string_view text) { return text::trim_unicode_white_space(text).empty(); }

// Shortest decimal form without exponent: 12, 10.5, 0.5019607843137255.
std::string shortest_decimal(double v) {
  // Infinity and NaN have no PDF number form, so they are written as 0.
  if (!std::isfinite(v)) return "0";
  // In fixed form the largest doubles have 309 digits before the point and the smallest over 320
  // after it, so 400 characters hold any finite value.
  char buffer[400];
  auto res = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  std::string out(buffer, res.ptr);
  return out == "-0" ? "0" : out;
}

std::string_view font_resource_name(FontFamily f) {
  switch (f) {
    case FontFamily::times: return "TiRo";
    case FontFamily::courier: return "Cour";
    default: return "Helv";
  }
}

std::string_view css_family(FontFamily f) {
  switch (f) {
    case FontFamily::times: return "Times New Roman,Times,serif";
    case FontFamily::courier: return "Courier New,Courier,monospace";
    default: return "Helvetica,sans-serif";
  }
}

PdfObject point_array(const PageFrame& frame, std::span<const Point> points) {
  return rounded_number_array(pdf_points(frame, points));
}

// The page frame may flip or turn the axes, so the two converted corners are sorted again into
// left, bottom, right, top.
std::array<double, 4> pdf_box(const PageFrame& frame, const Rect& r) {
  const Point a = view_to_pdf(frame, {r.x, r.y});
  const Point b = view_to_pdf(frame, {r.x + r.w, r.y + r.h});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Kinds whose Contents may hold something other than the comment: the box's own text or the
// measured value. Their comment gets a private key so that it can be told apart.
bool has_comment_key(MarkupKind k) {
  return k == MarkupKind::text || k == MarkupKind::callout || is_measurement(k);
}

// For a length without a comment this is the measured text, or nothing if it could not be
// measured. Text boxes and callouts give their own text even when they also have a comment.
std::string contents_of(const Markup& m, const std::optional<MeasureInfo>& measure) {
  if (m.kind == MarkupKind::text || m.kind == MarkupKind::callout) return m.text;
  if (is_measurement(m.kind)) {
    if (!blank(m.comment)) return m.comment;
    return measure ? measure->text : std::string();
  }
  return m.comment;
}

PdfDict private_dict(const Markup& m, const PageFrame& frame) {
  const Style& s = m.style;
  PdfDict d;
  d.set("V", 1);
  d.set("Kind", pdf_name(kind_name(m.kind)));
  d.set("Status", pdf_text_string(m.status));
  if (!m.assignee.empty()) d.set("Assignee", pdf_text_string(m.assignee));
  if (!blank(m.comment) && has_comment_key(m.kind)) d.set("Comment", pdf_text_string(m.comment));
  d.set("No", static_cast<std::int64_t>(m.no));
  d.set("Size", rounded_number2(s.fontSize));
  d.set("FillOpacity", rounded_number(s.fillOpacity));
  // An empty array records that there is no fill, which a missing key would leave open.
  d.set("Fill", s.fill ? pdf_rgb_array(*s.fill) : PdfObject{PdfArray{}});
  // In a text box or callout the annotation's C entry holds the fill, so the border colour is kept
  // here.
  if (m.kind == MarkupKind::text || m.kind == MarkupKind::callout) d.set("Border", pdf_rgb_array(s.color));
  d.set("TextColor", pdf_rgb_array(s.textColor));
  d.set("Line", pdf_name(enum_name(s.line)));
  d.set("Head", pdf_name(line_end_pdf_name(s.head)));
  d.set("Tail", pdf_name(line_end_pdf_name(s.tail)));
  d.set("Font", pdf_name(enum_name(s.font)));
  d.set("Bold", s.bold);
  d.set("Italic", s.italic);
  d.set("Align", pdf_name(enum_name(s.align)));
  d.set("Cloud", rounded_number(s.cloud));
  if (s.rounded) d.set("Round", true);
  d.set("Width", rounded_number(s.width));
  d.set("Opacity", rounded_number(s.opacity));
  if (m.depth) d.set("Depth", rounded_number(*m.depth));
  // Rect only gives the bounds of the drawn icon plus a margin, so the exact point is stored as
  // well, in PDF coordinates.
  if (const auto* p = std::get_if<GeomPoint>(&m.geom)) {
    const Point u = view_to_pdf(frame, p->p);
    d.set("Pin", PdfArray{rounded_number(u.x), rounded_number(u.y)});
  }
  return d;
}

// Keys removed before a redraw. Several are written only under a condition, such as IC when there
// is a fill or CA below full opacity, so an old value would otherwise survive the change that made
// it wrong. Keys not named here stay in an existing annotation unless they are overwritten.
constexpr std::array<std::string_view, 26> redraw_keys{
    "Rect", "RD", "Vertices", "L", "LE", "LL", "LLE", "LLO", "Cap", "CP", "CO", "InkList", "QuadPoints",
    "CL", "IT", "BE", "BS", "Border", "C", "IC", "CA", "AP", "AS", "DA", "DS", "RC"};

void set_fill(PdfDict& d, const Style& s) {
  if (s.fill) d.set("IC", pdf_rgb_array(*s.fill));
}

// Where a callout's leader meets the box: the edge facing the last leader point.
Point callout_anchor(const Rect& r, Point p) {
  const double cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  const double dx = p.x - cx, dy = p.y - cy;
  // Compares |dx| / w with |dy| / h, multiplied out so that a box without width or height causes
  // no division by zero. For a box 100 by 20 at the origin and the point (130, 40), dx is 80 and
  // dy is 30: 1600 is not above 3000, so the leader meets the middle of the bottom edge, (50, 20).
  // A point at the centre gets the top edge.
  if (r.h * std::abs(dx) > r.w * std::abs(dy)) return dx > 0 ? Point{r.x + r.w, cy} : Point{r.x, cy};
  return dy > 0 ? Point{cx, r.y + r.h} : Point{cx, r.y};
}

// Rect encloses the whole drawing plus a margin; RD tells a viewer where the box itself lies
// inside it.
PdfObject rd_entry(const PageFrame& frame, const Rect& r, const std::array<double, 4>& outer) {
  return pdf_rect(outer, pdf_box(frame, r));
}

void text_box_keys(PdfDict& d, const Markup& m, const GeomBox& box, const PageFrame& frame,
                   const std::array<double, 4>& outer) {
  const Style& s = m.style;
  const std::string size = shortest_decimal(round_to(s.fontSize, 2));
  // PDF colour components run from 0 to 1 and PDF numbers allow no exponent, hence the division
  // and the plain decimals. Black Helvetica at 12 points gives "/Helv 12 Tf 0 0 0 rg".
  d.set("DA", PdfString{fmt::format("/{} {} Tf {} {} {} rg", font_resource_name(s.font), size,
                                    shortest_decimal(s.textColor.r / 255.0),
                                    shortest_decimal(s.textColor.g / 255.0),
                                    shortest_decimal(s.textColor.b / 255.0))});
  // The same font, size and colour as in DA, in CSS form for viewers that read the style string;
  // both must change together. Colour 255, 128, 0 becomes #FF8000.
  d.set("DS", pdf_text_string(fmt::format(
                  "font: {}{}{}pt {}; text-align:{}; color:#{:02X}{:02X}{:02X}", s.bold ? "bold " : "",
                  s.italic ? "italic " : "", size, css_family(s.font), enum_name(s.align), s.textColor.r,
                  s.textColor.g, s.textColor.b)));
  // Q takes 0 for left, 1 for centred and 2 for right, so the enumerators' values go into the file
  // and must keep that order.
  d.set("Q", static_cast<std::int64_t>(s.align));
  d.set("RD", rd_entry(frame, box.r, outer));
  d.set("BS", border_style_dict(s.width, s.line));
  // For free text C is the background. The caller has already set it to the stroke colour, so
  // without a fill it must be removed or the box would show that colour as its background.
  if (s.fill)
    d.set("C", pdf_rgb_array(*s.fill));
  else
    d.remove("C");
  if (m.kind == MarkupKind::text) {
    d.set("IT", pdf_name("FreeText"));
    return;
  }
  d.set("IT", pdf_name("FreeTextCallout"));
  if (!box.tip) return;
  // The leader runs from the tip over the optional knee to the box, and the anchor is chosen from
  // whichever of these points comes last. The single line ending belongs to the first point, the
  // tip.
  std::vector<Point> leader{*box.tip};
  if (box.knee) leader.push_back(*box.knee);
  leader.push_back(callout_anchor(box.r, leader.back()));
  d.set("CL", point_array(frame, leader));
  d.set("LE", pdf_name(line_end_pdf_name(s.head)));
}

// Subtype and the kind's own keys; nothing when the geometry does not fit the
// kind (the store refuses such markups and the update writer fails the save).
void kind_keys(PdfDict& d, const Markup& m, const PageFrame& frame, const std::array<double, 4>& outer) {
  const Style& s = m.style;
  const auto subtype = [&](std::string_view name) { d.set("Subtype", pdf_name(name)); };
  const auto it = [&](std::string_view name) { d.set("IT", pdf_name(name)); };
  const auto le = [&] { d.set("LE", line_endings_array(s.head, s.tail)); };
  const auto bs = [&] { d.set("BS", border_style_dict(s.width, s.line)); };
  using K = MarkupKind;
  switch (m.kind) {
    case K::rect:
    case K::ellipse:
      if (const auto* g = std::get_if<GeomRect>(&m.geom)) {
        subtype(m.kind == K::rect ? "Square" : "Circle");
        d.set("RD", rd_entry(frame, g->r, outer));
        bs();
        set_fill(d, s);
      }
      return;
    case K::cloud:
    case K::polygon:
    case K::area: {
      // A cloud drawn as a box is stored as the polygon of its corners, the
      // form the reader gives a cloudy box; without it the annotation would
      // have no subtype and be lost.
      std::optional<GeomPoly> corners;
      if (const auto* box = std::get_if<GeomRect>(&m.geom); box && m.kind == K::cloud)
        corners = GeomPoly{{{box->r.x, box->r.y},
                            {box->r.x + box->r.w, box->r.y},
                            {box->r.x + box->r.w, box->r.y + box->r.h},
                            {box->r.x, box->r.y + box->r.h}}};
      // `g` may point into `corners`, which is why that is declared outside the condition above.
      const auto* g = corners ? &*corners : std::get_if<GeomPoly>(&m.geom);
      if (g) {
        subtype("Polygon");
        d.set("Vertices", point_array(frame, g->pts));
        bs();
        if (m.kind == K::area) {
          // An area always gets an interior colour, falling back to the stroke colour, while the
          // other polygons get one only with a fill.
          d.set("IC", pdf_rgb_array(s.fill.value_or(s.color)));
          it("PolygonDimension");
        } else {
          set_fill(d, s);
        }
        if (m.kind == K::cloud) {
          PdfDict be;
          be.set("S", pdf_name("C"));
          // The standard defines cloud intensity from 0 to 2, so larger values are cut for this
          // entry; the private dictionary stores the value unclamped.
          be.set("I", rounded_number2(std::clamp(s.cloud, 0.0, 2.0)));
          d.set("BE", std::move(be));
          it("PolygonCloud");
        }
      }
      return;
    }
    case K::polyline:
    case K::path:
    case K::count:
    case K::angle:
    case K::radius:
      if (const auto* g = std::get_if<GeomPoly>(&m.geom)) {
        subtype("PolyLine");
        d.set("Vertices", point_array(frame, g->pts));
        bs();
        le();
        // These kinds share all their other keys here with a plain polyline, which gets no IT.
        // When the private dictionary is left out, this entry is what still tells them apart.
        if (m.kind == K::path) it("PolyLineDimension");
        if (m.kind == K::count) it("VqCount");
        if (m.kind == K::angle) it("VqAngle");
        if (m.kind == K::radius) it("VqRadius");
      }
      return;
    case K::line:
    case K::arrow:
    case K::length:
      // L holds exactly two points. The size check must come first because taking the first two of
      // a shorter span is undefined; points after the second are not written.
      if (const auto* g = std::get_if<GeomPoly>(&m.geom); g && g->pts.size() >= 2) {
        subtype("Line");
        d.set("L", point_array(frame, std::span(g->pts).first(2)));
        bs();
        le();
        // On a line the interior colour fills the line endings, such as a closed arrow head.
        set_fill(d, s);
        if (m.kind == K::length) it("LineDimension");
      }
      return;
    case K::pen:
      if (const auto* g = std::get_if<GeomInk>(&m.geom)) {
        subtype("Ink");
        PdfArray strokes;
        for (const auto& stroke : g->strokes) strokes.push_back(point_array(frame, stroke));
        d.set("InkList", std::move(strokes));
        bs();
      }
      return;
    case K::text:
    case K::callout:
      if (const auto* g = std::get_if<GeomBox>(&m.geom)) {
        subtype("FreeText");
        text_box_keys(d, m, *g, frame, outer);
      }
      return;
    case K::note:
      if (std::holds_alternative<GeomPoint>(m.geom)) {
        subtype("Text");
        d.set("Name", pdf_name("Comment"));
        d.set("Open", false);
      }
      return;
    case K::highlight:
    case K::strike:
    case K::underline:
      if (const auto* g = std::get_if<GeomQuads>(&m.geom)) {
        subtype(m.kind == K::highlight ? "Highlight" : m.kind == K::strike ? "StrikeOut" : "Underline");
        std::vector<Point> corners;
        // The corners go row by row, not around the rectangle, which is the order viewers commonly
        // read. Going around would make the quadrilateral cross itself in them.
        for (const Rect& r : g->rects) {
          corners.push_back({r.x, r.y});
          corners.push_back({r.x + r.w, r.y});
          corners.push_back({r.x, r.y + r.h});
          corners.push_back({r.x + r.w, r.y + r.h});
        }
        d.set("QuadPoints", point_array(frame, corners));
        if (m.kind == K::highlight) {
          // Replaces the stroke colour and opacity set by the caller, since a highlight is painted
          // with its fill. This works only because kind_keys runs after those are set.
          d.set("C", pdf_rgb_array(s.fill.value_or(s.color)));
          d.set("CA", rounded_number(s.fillOpacity));
        }
      }
      return;
    case K::other: return;
  }
}

// `factor` turns millimetres into the unit: 304.8 mm times 1 / 304.8 is 1 ft. Feet with inches
// start from feet as well, and measure_dict splits off the inches.
struct UnitInfo {
  std::string_view label;
  double factor;
  std::string_view area;
};

UnitInfo unit_info(LengthUnit u) {
  switch (u) {
    case LengthUnit::cm: return {"cm", 0.1, "sq cm"};
    case LengthUnit::m: return {"m", 0.001, "sq m"};
    case LengthUnit::in: return {"in", 1 / 25.4, "sq in"};
    case LengthUnit::ft:
    case LengthUnit::ftIn: return {"ft", 1 / 304.8, "sq ft"};
    default: return {"mm", 1, "sq mm"};
  }
}

// Digits with at most one point: "100", ".5" and "5." pass, while "", ".", "-5" and "1,000" do
// not.
bool is_decimal_number(std::string_view t) {
  bool digit = false, point = false;
  for (char c : t) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c == '.' && !point)
      point = true;
    else
      return false;
  }
  return digit;
}

// "1:100" becomes "1 mm = 100 mm". A label that is not a plain ratio, such as "1:1,000", is kept
// as it stands.
std::string ratio_text(const std::string& label) {
  if (label.empty()) return {};
  if (label.starts_with("1:")) {
    const std::string_view n = text::trim_unicode_white_space(std::string_view(label).substr(2));
    if (is_decimal_number(n)) return "1 mm = " + std::string(n) + " mm";
  }
  return label;
}

}  // namespace

// Maps to the state names of PDF's review model; a status other than these two or empty passes
// through unchanged.
std::string review_state(std::string_view status) {
  if (status == "Open" || status.empty()) return "None";
  if (status == "Resolved") return "Completed";
  return std::string(status);
}

PdfDict number_format_dict(std::string_view unit, double factor, std::int64_t denominator) {
  PdfDict d;
  d.set("Type", pdf_name("NumberFormat"));
  d.set("U", pdf_text_string(unit));
  d.set("C", pdf_number(factor));
  d.set("D", denominator);
  return d;
}

PdfDict measure_dict(const Scale& scale, LengthUnit unit) {
  const UnitInfo u = unit_info(unit);
  PdfDict d;
  d.set("Type", pdf_name("Measure"));
  d.set("Subtype", pdf_name("RL"));
  d.set("R", pdf_text_string(ratio_text(scale.label)));
  // X leads from points to the unit, and the factors of D and A build on its result, so they start
  // at 1. At 1:100 a point is about 35.28 mm, which gives 0.03528 for metres.
  d.set("X", PdfArray{number_format_dict(u.label, scale.mmPerPt * u.factor, 100)});
  // The second entry takes the fraction the first leaves over: 5.5 ft is 5 ft and 0.5 * 12 = 6 in.
  if (unit == LengthUnit::ftIn)
    d.set("D", PdfArray{number_format_dict("ft", 1, 1), number_format_dict("in", 12, 8)});
  else
    d.set("D", PdfArray{number_format_dict(u.label, 1, 100)});
  d.set("A", PdfArray{number_format_dict(u.area, 1, 100)});
  d.set("O", PdfArray{0, 0});
  return d;
}

PdfDict sheet_scale_viewport(const PageFrame& frame, const Scale& scale, LengthUnit unit) {
  // A page turned by a quarter swaps its sides in the view: a 595 by 842 page is 842 wide there.
  // pdf_box then takes the full view rectangle back to page coordinates.
  const double w = frame.swapped() ? frame.y1 - frame.y0 : frame.x1 - frame.x0;
  const double h = frame.swapped() ? frame.x1 - frame.x0 : frame.y1 - frame.y0;
  const auto box = pdf_box(frame, {0, 0, w, h});
  PdfDict d;
  d.set("Type", pdf_name("Viewport"));
  d.set("BBox", rounded_number_array(box));
  d.set("Name", pdf_text_string(sheet_scale_viewport_name));
  d.set("Measure", measure_dict(scale, unit));
  return d;
}

PdfDict markup_annotation(WriterContext& context, const Markup& m, const PageFrame& frame, ObjectId page,
                          std::optional<PdfDict> existing, bool redraw, Units units) {
  // Starting from the existing dictionary keeps entries this code does not know.
  PdfDict d = existing ? std::move(*existing) : PdfDict{};
  d.set("Type", pdf_name("Annot"));
  d.set("P", PdfRef{page});
  d.set("NM", pdf_text_string(m.nm));
  d.set("Subj", pdf_text_string(m.subject));
  d.set("T", pdf_text_string(m.author));
  d.set("M", date_object(context.writeTime));
  if (!d.contains("CreationDate")) d.set("CreationDate", date_object(m.created.empty() ? context.writeTime : m.created));
  // 4 is the Print flag, without which the annotation would be missing on paper. Flags already
  // present are kept.
  if (!d.contains("F")) d.set("F", 4);
  const auto measure = is_measurement(m.kind) ? measure_markup(m, units.area, units.length) : std::nullopt;
  d.set("Contents", pdf_text_string(contents_of(m, measure)));
  // Kinds without a drawing of their own keep their subtype, geometry and appearance even when a
  // redraw is asked for.
  if (m.kind == MarkupKind::other) return d;

  // Not writing the key is not enough, since the existing dictionary may already carry one.
  if (context.noPrivate)
    d.remove("Velmo");
  else
    d.set("Velmo", private_dict(m, frame));
  if (!redraw) return d;

  for (std::string_view key : redraw_keys) d.remove(key);
  const ShapeResult drawn = markup_shape(m, units.area, units.length);
  const Rect bounds = shape_bounds(drawn.shape, m.geom);
  const auto box = pdf_box(frame, bounds);
  const std::array<double, 4> outer{box[0] - 1, box[1] - 1, box[2] + 1, box[3] + 1};
  d.set("Rect", rounded_number_array(outer));
  // Set before kind_keys, which replaces or removes it for text boxes and highlights.
  d.set("C", pdf_rgb_array(m.style.color));
  // Compared once rounded: 0.9985 is stored as 0.999, which is opaque enough.
  if (round_to(m.style.opacity, 3) < 0.999) d.set("CA", rounded_number(m.style.opacity));
  kind_keys(d, m, frame, outer);
  const bool measured = m.kind == MarkupKind::length || m.kind == MarkupKind::path ||
                        m.kind == MarkupKind::area || m.kind == MarkupKind::radius;
  if (measured && m.scale) d.set("Measure", measure_dict(*m.scale, units.length));
  PdfDict ap;
  // The appearance gets the same box as Rect, so the two must change together.
  ap.set("N", markup_appearance(context, drawn.shape, outer, frame));
  d.set("AP", std::move(ap));
  return d;
}

// The position is in PDF coordinates and marks the top left corner of a 20 point square: (100,
// 700) gives 100, 680, 120, 700. IRT ties the reply to its parent, and the one date serves as both
// creation and change date.
PdfDict reply_annotation(WriterContext& context, ObjectId parent, ObjectId page, double x, double y,
                         std::string_view author, std::string_view date, std::string_view nm) {
  PdfDict d;
  d.set("Type", pdf_name("Annot"));
  d.set("Subtype", pdf_name("Text"));
  d.set("IRT", PdfRef{parent});
  d.set("P", PdfRef{page});
  d.set("Rect", PdfArray{rounded_number(x), rounded_number(y - 20), rounded_number(x + 20), rounded_number(y)});
  d.set("T", pdf_text_string(author));
  d.set("M", date_object(date));
  d.set("CreationDate", date_object(date));
  d.set("NM", pdf_text_string(nm));
  d.set("Name", pdf_name("Comment"));
  PdfDict ap;
  // With an appearance that draws nothing, viewers that honour it show no second icon on top of
  // the parent.
  ap.set("N", empty_appearance(context));
  d.set("AP", std::move(ap));
  return d;
}

}  // namespace velmo::markup
