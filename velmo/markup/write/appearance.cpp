/*
 * Turns a Shape into a PDF form XObject. appearance_content writes the drawing operators, paths
 * first and texts over them, and records each font and transparency state it needs in
 * AppearanceResources. markup_appearance then builds the form's Resources from those lists, where
 * an entry's position is its name in the stream, so the content has to be generated first.
 * Graphics states are written inside each form, while fonts and the empty appearance are shared
 * through the WriterContext.
 */
#include "velmo/markup/write/appearance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velmo/markup/text_metrics.h"
#include "velmo/markup/write/pdf_geometry.h"

namespace velmo::markup {

namespace {

// The rows must keep the order of FontFamily, whose value is the row index. In a row, bold adds 1
// and italic adds 2, so bold italic is column 3.
constexpr std::array<std::array<std::string_view, 4>, 3> base_fonts{{
    {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
    {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
    {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
}};

// The returned position becomes a resource name such as F0 or GS1 in the stream, so entries may
// only be appended, never moved or removed.
template <typename T>
std::size_t index_of(std::vector<T>& list, const T& value) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == value) return i;
  list.push_back(value);
  return list.size() - 1;
}

std::string point_text(const PageFrame& frame, Point p) { return view_to_pdf_point(frame, p); }

// Each path sits between q and Q, so its colours, width, dash and graphics state do not carry over
// to the next one.
void append_path(std::string& out, const ShapePath& path, const PageFrame& frame,
                 AppearanceResources& resources) {
  out += "q\n";
  // A side that is not painted counts as opaque, so its opacity neither forces a graphics state
  // nor makes two equal-looking states differ.
  const double stroke_alpha = path.stroke ? path.opacity : 1;
  const double fill_alpha = path.fill ? path.fillOpacity : 1;
  // A blend mode can only be set through a graphics state, so multiply needs one even at full
  // opacity.
  if (path.multiply || stroke_alpha < 0.999 || fill_alpha < 0.999) {
    const std::size_t gs = index_of(resources.states, {stroke_alpha, fill_alpha, path.multiply});
    out += "/GS" + std::to_string(gs) + " gs\n";
  }
  if (path.stroke) {
    out += pdf_color_text(*path.stroke) + " RG\n";
    out += pdf_number_text(path.width) + " w\n";
    // A dash of length 0 paints nothing with butt caps; round caps turn it into a dot.
    const bool zero_dash =
        path.dash && std::ranges::any_of(*path.dash, [](double d) { return d == 0; });
    out += (path.round || zero_dash) ? "1 J 1 j\n" : "0 J 0 j\n";
    if (path.dash) {
      out += '[';
      for (std::size_t i = 0; i < path.dash->size(); ++i) {
        if (i > 0) out += ' ';
        out += pdf_number_text((*path.dash)[i]);
      }
      out += "] 0 d\n";
    }
  }
  if (path.fill) out += pdf_color_text(*path.fill) + " rg\n";
  for (const PathOp& op : path.ops) {
    switch (op.kind) {
      case PathOp::Kind::move: out += point_text(frame, op.p[0]) + " m\n"; break;
      case PathOp::Kind::line: out += point_text(frame, op.p[0]) + " l\n"; break;
      case PathOp::Kind::curve:
        out += point_text(frame, op.p[0]) + " " + point_text(frame, op.p[1]) + " " +
               point_text(frame, op.p[2]) + " c\n";
        break;
      case PathOp::Kind::close: out += "h\n"; break;
    }
  }
  // In PDF a line width of 0 means the thinnest line the device can draw, not none. A stroke
  // without width is therefore left out here, and n ends a path that paints nothing.
  if (path.stroke && path.width > 0)
    out += path.fill ? "B\n" : "S\n";
  else
    out += path.fill ? "f\n" : "n\n";
  out += "Q\n";
}

void append_text(std::string& out, const ShapeText& run, const PageFrame& frame,
                 AppearanceResources& resources) {
  const std::size_t style = (run.bold ? 1 : 0) + (run.italic ? 2 : 0);
  const std::string font(base_fonts[static_cast<std::size_t>(run.font)][style]);
  const std::size_t f = index_of(resources.fonts, font);
  std::string gs;
  // Glyphs are painted with the fill colour, so the run's opacity goes into the fill alpha.
  if (run.opacity < 0.999)
    gs = "/GS" + std::to_string(index_of(resources.states, {1, run.opacity, false})) + " gs\n";
  const double a = run.angle * std::numbers::pi / 180;
  const double C = std::cos(a), S = std::sin(a);
  // The first four operands of Tm. View y runs down, so on an unturned page an angle of 90 gives 0
  // -1 1 0, a baseline running down the page. The other cases turn this along with the page:
  // rotation 1 at angle 0 gives 0 1 -1 0.
  std::array<double, 4> m{};
  switch (frame.rotation) {
    case 1: m = {S, C, -C, S}; break;
    case 2: m = {-C, S, -S, -C}; break;
    case 3: m = {-S, -C, C, -S}; break;
    default: m = {C, -S, S, C}; break;
  }
  out += "q\n" + gs + "BT\n/F" + std::to_string(f) + " " + pdf_number_text(run.size) + " Tf\n";
  out += pdf_color_text(run.color) + " rg\n";
  for (double v : m) out += pdf_number_text(v) + " ";
  out += point_text(frame, {run.x, run.y}) + " Tm\n(";
  for (char c : pdf_single_byte_text(run.text)) {
    // A bare parenthesis or backslash would change where the PDF string ends or what it says.
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  out += ") Tj\nET\nQ\n";
}

// Fonts are cached by name in the context, so forms of one write share them.
PdfRef font_object(WriterContext& context, const std::string& name) {
  for (const auto& [cached, id] : context.fonts)
    if (cached == name) return PdfRef{id};
  const ObjectId id = context.take_object();
  PdfDict font;
  font.set("Type", pdf_name("Font"));
  font.set("Subtype", pdf_name("Type1"));
  font.set("BaseFont", pdf_name(name));
  font.set("Encoding", pdf_name("WinAnsiEncoding"));
  context.objects.emplace_back(id, std::move(font));
  context.fonts.emplace_back(name, id);
  return PdfRef{id};
}

}  // namespace

std::string appearance_content(const Shape& shape, const PageFrame& frame, AppearanceResources& resources) {
  std::string out;
  for (const ShapePath& path : shape.paths) append_path(out, path, frame, resources);
  for (const ShapeText& run : shape.texts) append_text(out, run, frame, resources);
  return out;
}

PdfRef markup_appearance(WriterContext& context, const Shape& shape, const std::array<double, 4>& outer,
                         const PageFrame& frame) {
  AppearanceResources resources;
  std::string content = appearance_content(shape, frame, resources);

  PdfDict res;
  if (!resources.fonts.empty()) {
    PdfDict fonts;
    for (std::size_t i = 0; i < resources.fonts.size(); ++i)
      fonts.set("F" + std::to_string(i), font_object(context, resources.fonts[i]));
    res.set("Font", std::move(fonts));
  }
  if (!resources.states.empty()) {
    PdfDict states;
    for (std::size_t i = 0; i < resources.states.size(); ++i) {
      const auto& s = resources.states[i];
      PdfDict gs;
      gs.set("Type", pdf_name("ExtGState"));
      gs.set("CA", pdf_number(s.stroke));
      gs.set("ca", pdf_number(s.fill));
      gs.set("BM", pdf_name(s.multiply ? "Multiply" : "Normal"));
      states.set("GS" + std::to_string(i), std::move(gs));
    }
    res.set("ExtGState", std::move(states));
  }
  PdfStream form;
  form.dict.set("Type", pdf_name("XObject"));
  form.dict.set("Subtype", pdf_name("Form"));
  form.dict.set("FormType", 1);
  // A form is clipped to its BBox, so the box must enclose the full width of the strokes and not
  // just their points. No Matrix is set: the stream is already in user space.
  form.dict.set("BBox", PdfArray{pdf_number(outer[0]), pdf_number(outer[1]), pdf_number(outer[2]),
                                 pdf_number(outer[3])});
  form.dict.set("Resources", std::move(res));
  form.data = std::move(content);
  const ObjectId id = context.take_object();
  context.objects.emplace_back(id, std::move(form));
  return PdfRef{id};
}

PdfRef empty_appearance(WriterContext& context) {
  if (context.emptyAppearance) return PdfRef{*context.emptyAppearance};
  const ObjectId id = context.take_object();
  PdfStream form;
  form.dict.set("Type", pdf_name("XObject"));
  form.dict.set("Subtype", pdf_name("Form"));
  // The box has an area although nothing is drawn, because viewers scale the BBox to the
  // annotation's Rect.
  form.dict.set("BBox", PdfArray{0, 0, 1, 1});
  context.objects.emplace_back(id, std::move(form));
  context.emptyAppearance = id;
  return PdfRef{id};
}

}  // namespace velmo::markup
