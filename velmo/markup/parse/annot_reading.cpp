/*
 * Turns one PDF annotation dictionary into a Markup. read_annot_style drives the work: read_border
 * lays down a base style, the branch for the subtype finds kind and geometry and may change that
 * style, read_annot_texts builds the Markup, and apply_private_overrides puts entries of the
 * private /Velmo dictionary on top. Later steps overwrite earlier ones, so their order decides
 * which entry wins. The small readers near the top answer a missing or mistyped entry with an
 * empty optional, and the caller picks the fallback.
 */
#include "velmo/markup/parse/annot_reading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "velmo/markup/names.h"
#include "velmo/markup/parse/appearance_fill.h"
#include "velmo/markup/parse/object_readers.h"
#include "velmo/text/utf8.h"

namespace velmo::markup {

namespace {

// The object interface wants dictionary keys with their slash, while the callers here pass them
// without.
std::string key_name(std::string_view key) { return "/" + std::string(key); }

// Gives null for anything that is not a dictionary, so callers can test the type of the result
// without checking the container first.
ReadValue entry(ReadValue dict, std::string_view key) {
  if (!dict.isDictionary()) return ReadValue::null();
  return dict.getKey(key_name(key));
}

// A name written in the dictionary itself, without its slash.
std::optional<std::string> direct_name(ReadValue dict, std::string_view key) {
  ReadValue value = entry(dict, key);
  // A value held by reference counts as absent, even if it leads to a name.
  if (value.isIndirect() || !value.isName()) return std::nullopt;
  return value.getName().substr(1);
}

std::optional<bool> direct_bool(ReadValue dict, std::string_view key) {
  ReadValue value = entry(dict, key);
  if (value.isIndirect() || !value.isBool()) return std::nullopt;
  return value.getBoolValue();
}

std::string_view trim(std::string_view text) { return text::trim_unicode_white_space(text); }

std::uint8_t color_byte(double v) {
  return static_cast<std::uint8_t>(std::round(std::clamp(v, 0.0, 1.0) * 255));
}

LineEnd line_end_from_pdf_name(std::string_view name) {
  // The position in this table is cast straight to LineEnd, so the order here must match the order
  // of the enumerators.
  static constexpr std::string_view names[] = {"None",    "OpenArrow", "ClosedArrow", "Circle",
                                               "Square",  "Diamond",   "Butt",        "Slash",
                                               "ROpenArrow", "RClosedArrow"};
  for (std::size_t i = 0; i < std::size(names); ++i)
    if (names[i] == name) return static_cast<LineEnd>(i);
  // An unknown ending is drawn as no ending rather than making the markup unreadable.
  return LineEnd::none;
}

bool is_arrow_end(std::string_view name) {
  return name == "OpenArrow" || name == "ClosedArrow" || name == "ROpenArrow" ||
         name == "RClosedArrow";
}

// An element of an array when it is a name written there.
std::optional<std::string> direct_name_item(ReadValue array, int index) {
  // LE may hold fewer than two items, so a missing index is an ordinary empty answer.
  if (index >= array.getArrayNItems()) return std::nullopt;
  ReadValue item = array.getArrayItem(index);
  if (item.isIndirect() || !item.isName()) return std::nullopt;
  return item.getName().substr(1);
}

std::optional<MarkupKind> kind_from_name(std::string_view name) {
  // The index found is cast to MarkupKind, so kind_names must list the kinds in enumerator order.
  const auto names = kind_names();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<MarkupKind>(i);
  return std::nullopt;
}

// Picks the nearest line style for a BS dictionary by comparing its dash lengths with the line
// width. Anything but a directly written S of D is solid.
LineStyle border_line(ReadValue bs, double width) {
  if (direct_name(bs, "S") != "D") return LineStyle::solid;
  // The floor of 0.5 keeps the limits below above zero for a zero width. With W 0 and no D, the
  // default dash of 3 meets 6 * 0.5, so the line is longDash.
  const double m = std::max(width, 0.5);
  std::vector<double> dash = read_annot_numbers(bs, "D").value_or(std::vector<double>{3});
  // Four or more entries with a near-zero one after the first mean dash and dot: at width 1, [4 2
  // 0 2] has a 0, which is under 0.6. This must be tested before the first entry is judged alone,
  // since 4 would pass as dashed.
  if (dash.size() > 3 &&
      std::any_of(dash.begin() + 1, dash.end(), [&](double d) { return d <= 0.6 * m; }))
    return LineStyle::dashDot;
  // An empty D array gets three widths, which falls between both limits and so gives dashed.
  const double first = dash.empty() ? 3 * m : dash[0];
  if (first <= 0.6 * m) return LineStyle::dotted;
  if (first >= 6 * m) return LineStyle::longDash;
  return LineStyle::dashed;
}

// A decimal number: optional sign, digits with an optional fraction, optional exponent.
std::optional<double> parse_decimal_token(std::string_view token) {
  // The token is scanned by hand because strtod alone would also take hexadecimal, inf and nan,
  // and would stop quietly at trailing letters.
  std::size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i]))) ++i, ++digits;
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i]))) ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
  // "+" do not.
  if (digits == 0) return std::nullopt;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < token.size() && (token[j] == '+' || token[j] == '-')) ++j;
    std::size_t exp_digits = 0;
    while (j < token.size() && std::isdigit(static_cast<unsigned char>(token[j]))) ++j, ++exp_digits;
    // An exponent mark without digits makes the whole token unreadable: "1e" is not taken as 1.
    if (exp_digits == 0) return std::nullopt;
    i = j;
  }
  if (i != token.size()) return std::nullopt;
  // The copy supplies the terminating zero that strtod needs and a string_view lacks.
  return std::strtod(std::string(token).c_str(), nullptr);
}

// The tokens are views into the given text, so they may be used only while that text lives. Runs
// of white space give no empty tokens.
std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0, start = std::string_view::npos;
  while (pos < text.size()) {
    // Decoding moves pos past the character, so its start is kept to end the token before the
    // white space, however many bytes that takes.
    const std::size_t at = pos;
    const char32_t c = text::next_code_point_or_replacement(text, pos);
    if (text::is_unicode_white_space(c)) {
      if (start != std::string_view::npos) tokens.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  // Text that does not end in white space leaves its last token open, and it is added here.
  if (start != std::string_view::npos) tokens.push_back(text.substr(start));
  return tokens;
}

// Bytes outside A to Z stay as they are, which leaves multi-byte UTF-8 characters intact.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Kinds whose text is the box's text rather than a comment.
bool holds_box_text(MarkupKind kind) { return kind == MarkupKind::text || kind == MarkupKind::callout; }

// Removes tags and trims the rest, but does not decode entities: "<p>Hi &amp; <b>there</b></p> "
// becomes "Hi &amp; there".
std::string strip_rich_text(std::string_view rc) {
  std::string out;
  for (std::size_t i = 0; i < rc.size(); ++i) {
    if (rc[i] == '<') {
      const std::size_t close = rc.find('>', i);
      // A tag that is never closed ends the text; what was collected before it is kept.
      if (close == std::string_view::npos) break;
      // The loop's own increment then steps over the closing bracket.
      i = close;
      continue;
    }
    out += rc[i];
  }
  return std::string(trim(out));
}

// Strokes that are not arrays or give no point are left out, so one bad stroke does not lose the
// others. Without a stroke left there is no geometry.
std::optional<Geom> read_ink_list(ReadValue annot, const PageFrame& frame) {
  ReadValue list = resolve_object(entry(annot, "InkList"));
  if (!list.isArray()) return std::nullopt;
  GeomInk ink;
  for (ReadValue stroke : list.aitems()) {
    stroke = resolve_object(stroke);
    if (!stroke.isArray()) continue;
    std::vector<double> numbers;
    for (ReadValue item : stroke.aitems())
      if (auto n = read_number(item)) numbers.push_back(*n);
    auto points = pdf_points_to_view(frame, numbers);
    if (!points.empty()) ink.strokes.push_back(std::move(points));
  }
  if (ink.strokes.empty()) return std::nullopt;
  return ink;
}

// Chooses between line, arrow and length. The private kind is taken only if it is one of these
// three, so a mismatched one cannot turn a line into another shape.
MarkupKind line_kind(std::optional<MarkupKind> private_kind, bool measured, std::string_view intent,
                     ReadValue annot) {
  if (private_kind == MarkupKind::line || private_kind == MarkupKind::arrow ||
      private_kind == MarkupKind::length)
    return *private_kind;
  // Measurement is tested before the endings, so a dimension line with arrowheads stays a length.
  if (measured || intent == "LineDimension") return MarkupKind::length;
  ReadValue le = resolve_object(entry(annot, "LE"));
  // Only an array of endings can make an arrow. A single LE name still sets the head in
  // read_border, but the kind remains line.
  if (le.isArray())
    for (int i = 0; i < le.getArrayNItems(); ++i)
      if (auto name = direct_name_item(le, i); name && is_arrow_end(*name)) return MarkupKind::arrow;
  return MarkupKind::line;
}

// Chooses the kind of a vertex list: first a fitting private kind, then the subtype together with
// the intent, the Measure entry and the cloudy border.
MarkupKind poly_kind(std::optional<MarkupKind> private_kind, bool polygon, bool measured,
                     bool cloudy, std::string_view intent) {
  using K = MarkupKind;
  if (private_kind) {
    // The private kind may cross the subtype, so a PolyLine marked as area is read as an area.
    switch (*private_kind) {
      case K::cloud: case K::polyline: case K::polygon: case K::path: case K::area:
      case K::count: case K::angle: case K::radius:
        return *private_kind;
      default: break;
    }
  }
  if (polygon) {
    if (measured || intent == "PolygonDimension") return K::area;
    if (cloudy || intent == "PolygonCloud") return K::cloud;
    return K::polygon;
  }
  // These intents come before the measured test, because a count, angle or radius may also have a
  // Measure entry and would otherwise be read as a path.
  if (intent == "VqCount") return K::count;
  if (intent == "VqAngle") return K::angle;
  if (intent == "VqRadius") return K::radius;
  if (measured || intent == "PolyLineDimension") return K::path;
  return K::polyline;
}

// Replaces parts of the style from read_border for text boxes, whose C entry is read as the fill
// instead of the line colour. It must therefore run after read_border.
void apply_free_text_style(Style& style, ReadValue annot,
                           const std::optional<ReadValue>& velmo) {
  const std::string da = read_annot_name(annot, "DA").value_or("");
  const std::string ds = read_annot_name(annot, "DS").value_or("");
  const DefaultAppearance appearance = parse_default_appearance(da);
  style.fontSize = appearance.fontSize.value_or(12);
  style.textColor = appearance.color.value_or(Rgb{24, 29, 40});
  const FontChoice font = parse_font_name(da, ds);
  style.font = font.family;
  style.bold = font.bold;
  style.italic = font.italic;
  const auto q = read_annot_number(annot, "Q");
  // The fraction is cut off, so 1.9 centres like 1. Values other than 1 and 2 align left, as does
  // a missing Q.
  const double align = q ? std::trunc(*q) : 0;
  style.align = align == 1 ? TextAlign::center : align == 2 ? TextAlign::right : TextAlign::left;
  if (!velmo) {
    style.fill = read_annot_color(annot, "C");
    style.color = style.textColor;
    // read_border falls back to width 1 when both entries are missing; a text box of another
    // program then has no border at all.
    if (!annot.hasKey("/BS") && !annot.hasKey("/Border")) style.width = 0;
  } else {
    // With the private dictionary present, C is not consulted: without a private Fill the box has
    // no fill.
    style.fill = read_annot_color(*velmo, "Fill");
    style.color = read_annot_color(*velmo, "Border").value_or(style.textColor);
  }
}

// Puts the private entries over a finished markup. Most keep the current value when missing or
// unreadable; Depth and Fill differ. The kind must be set already, as the Fill step depends on it.
void apply_private_overrides(Markup& m, ReadValue v) {
  Style& s = m.style;
  const auto depth = read_annot_number(v, "Depth");
  // Depth is always assigned, and zero or a negative number means that there is none.
  m.depth = depth && *depth > 0 ? depth : std::nullopt;
  if (auto n = read_annot_number(v, "Size")) s.fontSize = *n;
  if (auto n = read_annot_number(v, "FillOpacity")) s.fillOpacity = std::clamp(*n, 0.0, 1.0);
  // The presence of the key decides, not a readable colour, so an empty array clears a fill taken
  // from IC. Text boxes had their private Fill read in apply_free_text_style.
  if (v.hasKey("/Fill") && !holds_box_text(m.kind)) s.fill = read_annot_color(v, "Fill");
  if (auto c = read_annot_color(v, "TextColor")) s.textColor = *c;
  if (auto line = read_annot_name(v, "Line")) {
    // The index becomes a LineStyle, so line_style_names must follow the enumerator order. A name
    // not in the list changes nothing.
    const auto names = line_style_names();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == *line) s.line = static_cast<LineStyle>(i);
  }
  if (auto head = direct_name(v, "Head")) s.head = line_end_from_pdf_name(*head);
  if (auto tail = direct_name(v, "Tail")) s.tail = line_end_from_pdf_name(*tail);
  if (auto font = read_annot_name(v, "Font")) {
    const auto names = font_family_names();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == *font) s.font = static_cast<FontFamily>(i);
  }
  if (auto b = direct_bool(v, "Bold")) s.bold = *b;
  if (auto b = direct_bool(v, "Italic")) s.italic = *b;
  if (auto b = direct_bool(v, "Round")) s.rounded = *b;
  // Unlike the line and font names, an unknown alignment is not ignored but gives left.
  if (auto align = read_annot_name(v, "Align"))
    s.align = *align == "center" ? TextAlign::center
              : *align == "right" ? TextAlign::right
                                  : TextAlign::left;
  // The limits match those read_border uses, so Cloud 9 becomes 4, Width -2 becomes 0 and Opacity
  // 3 becomes 1.
  if (auto n = read_annot_number(v, "Cloud")) s.cloud = std::clamp(*n, 0.25, 4.0);
  if (auto n = read_annot_number(v, "Width")) s.width = std::max(*n, 0.0);
  if (auto n = read_annot_number(v, "Opacity")) s.opacity = std::clamp(*n, 0.0, 1.0);
}

// All four edges count as inside, so a point exactly on a viewport's border belongs to it.
bool contains(const Rect& r, Point p) {
  return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

// Looks for a scale from the most specific source to the most general: the annotation's own
// Measure, a viewport, then the sheet. The result may be empty.
std::optional<Scale> measurement_scale(std::optional<ReadValue> measure, const Geom& geom,
                                       const AnnotPage& page) {
  if (measure)
    if (auto own = read_measure_scale(*measure)) return own;
  const auto points = geom_points(geom);
  // Only the first point chooses the viewport, so a line that starts in one and ends outside still
  // takes its scale. Where viewports overlap, the earlier one in the span wins.
  const Point first = points.empty() ? Point{} : points.front();
  for (const Viewport& vp : page.viewports)
    if (contains(vp.r, first)) return Scale{vp.scale.mmPerPt, vp.scale.label};
  return page.sheetScale;
}

// What the subtype's entries say the markup is.
struct Shaped {
  MarkupKind kind;
  Geom geom;
};

// One (gray), three (RGB) or four (CMYK) colour components as bytes.
std::optional<Rgb> color_of_components(const std::vector<double>& v) {
  switch (v.size()) {
    case 1: return Rgb{color_byte(v[0]), color_byte(v[0]), color_byte(v[0])};
    case 3: return Rgb{color_byte(v[0]), color_byte(v[1]), color_byte(v[2])};
    case 4: {
      // Black is added to each ink and the sum capped at 1 before inverting: [0.5 0 0 0.5] gives
      // red 0, and green and blue 128.
      const double c = v[0], m = v[1], y = v[2], k = v[3];
      return Rgb{color_byte(1 - std::min(1.0, c + k)), color_byte(1 - std::min(1.0, m + k)),
                 color_byte(1 - std::min(1.0, y + k))};
    }
    // Any other count, an empty array included, is no colour, and callers then use their own
    // default.
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<Rgb> read_annot_color(ReadValue dict, std::string_view key) {
  const auto v = read_annot_numbers(dict, key);
  if (!v) return std::nullopt;
  return color_of_components(*v);
}

std::optional<double> read_annot_number(ReadValue dict, std::string_view key) {
  ReadValue value = entry(dict, key);
  // The check comes before read_number, so a referenced value is refused whatever it leads to.
  if (value.isIndirect()) return std::nullopt;
  return read_number(value);
}

// Fills the whole base style, with defaults where entries are missing, so that the later steps
// need to touch only what differs.
Style read_border(ReadValue annot) {
  Style s;
  const auto bs = dict_entry_dict(annot, "BS");
  const auto w = bs ? read_annot_number(*bs, "W") : std::nullopt;
  // A readable W in BS wins over the third number of Border, and 1 stands when neither gives a
  // width. Negative widths become 0.
  if (w) {
    s.width = std::max(*w, 0.0);
  } else if (auto border = read_annot_numbers(annot, "Border"); border && border->size() >= 3) {
    s.width = std::max((*border)[2], 0.0);
  } else {
    s.width = 1;
  }
  s.line = bs ? border_line(*bs, s.width) : LineStyle::solid;
  // Both ends start as none, because the code below sets only the ends it finds.
  s.head = s.tail = LineEnd::none;
  ReadValue le = resolve_object(entry(annot, "LE"));
  if (le.isName()) {
    s.head = line_end_from_pdf_name(le.getName().substr(1));
  } else if (le.isArray()) {
    if (auto head = direct_name_item(le, 0)) s.head = line_end_from_pdf_name(*head);
    if (auto tail = direct_name_item(le, 1)) s.tail = line_end_from_pdf_name(*tail);
  }
  // A missing C or one with a wrong number of components gives this default. Notes and text boxes
  // replace the colour later.
  s.color = read_annot_color(annot, "C").value_or(Rgb{229, 50, 45});
  s.textColor = s.color;
  s.cloud = 1;
  if (auto be = dict_entry_dict(annot, "BE"))
    if (auto i = read_annot_number(*be, "I"); i && *i > 0) s.cloud = std::clamp(*i, 0.25, 4.0);
  // CA is read without read_annot_number, so a reference is not turned away at this point.
  const auto ca = read_number(entry(annot, "CA"));
  s.opacity = ca ? std::clamp(*ca, 0.0, 1.0) : 1;
  s.fill = read_annot_color(annot, "IC");
  s.fillOpacity = 1;
  s.fontSize = 12;
  s.font = FontFamily::helvetica;
  s.align = TextAlign::left;
  s.bold = s.italic = s.rounded = false;
  return s;
}

std::optional<Rect> read_rect_diff(ReadValue annot, const PageFrame& frame) {
  const auto rect = read_annot_numbers(annot, "Rect");
  if (!rect || rect->size() != 4) return std::nullopt;
  const auto& r = *rect;
  // The corners may come in any order, so they are sorted before RD is taken off.
  double left = std::min(r[0], r[2]), right = std::max(r[0], r[2]);
  double bottom = std::min(r[1], r[3]), top = std::max(r[1], r[3]);
  if (const auto rd = read_annot_numbers(annot, "RD"); rd && rd->size() == 4) {
    const auto& d = *rd;
    // RD is used whole or not at all, and the strict comparison keeps a positive size. Four 5s do
    // not fit a width of 10, but shrink 20 by 40 to 10 by 30.
    if (d[0] + d[2] < right - left && d[1] + d[3] < top - bottom) {
      left += d[0], top -= d[1], right -= d[2], bottom += d[3];
    }
  }
  // RD is measured in PDF space, so the turn to view coordinates has to come last.
  return pdf_rect_to_view(frame, {left, bottom, right, top});
}

// Operands stand before their operator, so each operator looks back in the token list. Later
// operators overwrite earlier ones: "0.5 g /F 8 Tf" gives gray 128 and size 8.
DefaultAppearance parse_default_appearance(std::string_view da) {
  const auto tokens = split_white_space(da);
  DefaultAppearance out;
  std::optional<double> size;
  bool size_ok = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view t = tokens[i];
    if (t == "Tf") {
      // A later Tf with an unreadable size also discards the size of an earlier one.
      size = i >= 1 ? parse_decimal_token(tokens[i - 1]) : std::nullopt;
      size_ok = size.has_value();
    } else if (t == "g" && i >= 1) {
      if (auto v = parse_decimal_token(tokens[i - 1]))
        out.color = Rgb{color_byte(*v), color_byte(*v), color_byte(*v)};
    } else if (t == "rg" && i >= 3) {
      auto r = parse_decimal_token(tokens[i - 3]), g = parse_decimal_token(tokens[i - 2]),
           b = parse_decimal_token(tokens[i - 1]);
      if (r && g && b) out.color = Rgb{color_byte(*r), color_byte(*g), color_byte(*b)};
    }
  }
  // A size of 0 or less is reported as missing, which lets the caller choose its own.
  if (size_ok && *size > 0) out.fontSize = size;
  return out;
}

FontChoice parse_font_name(std::string_view da, std::string_view ds) {
  // Used when the appearance string holds no token that starts with a slash.
  std::string font = "Helv";
  for (std::string_view token : split_white_space(da)) {
    if (token.starts_with('/')) {
      while (token.starts_with('/')) token.remove_prefix(1);
      font = std::string(token);
      break;
    }
  }
  const std::string name = ascii_lower(font);
  // Family and slant are searched in the font name and the style string together, so either can
  // name them.
  const std::string test = name + " " + ascii_lower(ds);
  const auto has = [&](std::string_view part) { return test.find(part) != std::string::npos; };
  FontChoice out;
  if (has("cour") || has("mono"))
    out.family = FontFamily::courier;
  else if (has("tiro") || has("times"))
    out.family = FontFamily::times;
  else if (has("serif") && !has("sans-serif"))
    out.family = FontFamily::times;
  // The short marks are looked up in the font name alone: "hebo" ends in "bo", while "-b" in a
  // style string could come from a word such as "border-bottom".
  out.bold = has("bold") || name.ends_with("bo") || name.find("-b") != std::string::npos;
  out.italic = has("italic") || has("oblique");
  return out;
}

std::string parse_pdf_date(std::string_view date) {
  std::string_view t = trim(date);
  while (t.starts_with("D:")) t.remove_prefix(2);
  std::size_t n = 0;
  while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
  // Without a full four-digit year there is no date.
  if (n < 4) return "";
  const std::string_view digits = t.substr(0, n);
  // A field counts only with both its digits, else the fallback is used: "2024013" gives month 01
  // and day 01, as the lone 3 is dropped. Digits after the seconds are ignored.
  const auto part = [&](std::size_t at, const char* fallback) {
    return digits.size() >= at + 2 ? std::string(digits.substr(at, 2)) : std::string(fallback);
  };
  std::string out = std::string(digits.substr(0, 4)) + "-" + part(4, "01") + "-" + part(6, "01") +
                    "T" + part(8, "00") + ":" + part(10, "00") + ":" + part(12, "00");
  if (n < t.size()) {
    const char zone = t[n];
    if (zone == 'Z') {
      out += 'Z';
    } else if (zone == '+' || zone == '-') {
      std::string zd;
      // Keeping digits alone removes the apostrophes, so 05'30' becomes 0530 and then 05:30.
      for (char c : t.substr(n + 1))
        if (c >= '0' && c <= '9') zd += c;
      // Fewer than two digits give no zone at all; exactly two or three get 00 minutes.
      if (zd.size() >= 2)
        out += std::string(1, zone) + zd.substr(0, 2) + ":" + (zd.size() >= 4 ? zd.substr(2, 2) : "00");
    }
  }
  return out;
}

// Flattens a geometry to points. Rectangles give two opposite corners, and the order matters,
// since measurement_scale takes the first point.
std::vector<Point> geom_points(const Geom& geom) {
  std::vector<Point> points;
  const auto corners = [&](const Rect& r) {
    points.push_back({r.x, r.y});
    points.push_back({r.x + r.w, r.y + r.h});
  };
  std::visit(
      [&](const auto& g) {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, GeomRect> || std::is_same_v<G, GeomBox>) corners(g.r);
        else if constexpr (std::is_same_v<G, GeomPoly>) points = g.pts;
        else if constexpr (std::is_same_v<G, GeomInk>)
          for (const auto& s : g.strokes) points.insert(points.end(), s.begin(), s.end());
        else if constexpr (std::is_same_v<G, GeomPoint>) points.push_back(g.p);
        else
          for (const Rect& r : g.rects) corners(r);
      },
      geom);
  return points;
}

// Contents plays different roles: the text of a text box or callout, otherwise the comment.
Markup read_annot_texts(ReadValue annot, MarkupKind kind, Geom geom, Style style) {
  Markup m;
  m.kind = kind;
  m.geom = std::move(geom);
  m.style = style;
  const auto velmo = dict_entry_dict(annot, "Velmo");
  const auto private_text = [&](std::string_view key) -> std::optional<std::string> {
    return velmo ? read_annot_name(*velmo, key) : std::nullopt;
  };
  const auto contents = read_annot_name(annot, "Contents");
  if (holds_box_text(kind)) {
    m.text = contents.value_or("");
    // An empty Contents is treated like a missing one, and the rich text steps in.
    if (m.text.empty())
      if (auto rc = read_annot_name(annot, "RC")) m.text = strip_rich_text(*rc);
    m.comment = private_text("Comment").value_or("");
  } else if (is_measurement(kind)) {
    // With the private dictionary the comment comes from there alone, even if it is missing;
    // Contents is then not shown as a comment.
    m.comment = velmo ? private_text("Comment").value_or("") : contents.value_or("");
  } else {
    m.comment = contents.value_or("");
  }
  const auto subject = read_annot_name(annot, "Subj");
  // A subject of nothing but white space is replaced by the kind's name; any other is kept
  // untrimmed.
  m.subject = subject && !trim(*subject).empty() ? *subject : std::string(kind_subject_name(kind));
  m.author = read_annot_name(annot, "T").value_or("");
  const auto created = read_annot_name(annot, "CreationDate");
  const auto modified = read_annot_name(annot, "M");
  // A single date serves for both fields. The fallback looks at presence only, so an unreadable
  // date gives an empty string even if the other is good.
  if (const auto& c = created ? created : modified) m.created = parse_pdf_date(*c);
  if (const auto& d = modified ? modified : created) m.modified = parse_pdf_date(*d);
  m.status = private_text("Status").value_or("Open");
  m.assignee = private_text("Assignee").value_or("");
  m.no = 0;
  if (velmo)
    if (auto no = read_annot_number(*velmo, "No"))
      m.no = std::isnan(*no) ? 0 : static_cast<std::uint32_t>(std::clamp(*no, 0.0, 4294967295.0));
  const auto nm = read_annot_name(annot, "NM");
  // An annotation without a name gets a newly made one, so reading it again gives another name.
  m.nm = nm && !nm->empty() ? *nm : new_annot_name();
  return m;
}

std::optional<Markup> read_annot_style(ReadValue annot, std::string_view subtype,
                                       const AnnotPage& page) {
  const PageFrame& frame = page.frame;
  const std::string intent = direct_name(annot, "IT").value_or("");
  const auto velmo = dict_entry_dict(annot, "Velmo");
  std::optional<MarkupKind> private_kind;
  // An unknown private kind leaves this empty, and the standard entries decide.
  if (velmo)
    if (auto name = read_annot_name(*velmo, "Kind")) private_kind = kind_from_name(*name);
  Style style = read_border(annot);
  const auto measure = dict_entry_dict(annot, "Measure");
  const auto be = dict_entry_dict(annot, "BE");
  const bool cloudy = be && direct_name(*be, "S") == "C";

  // Stays empty for an unknown subtype or unreadable geometry, which ends the reading below.
  std::optional<Shaped> shaped;
  if (subtype == "Square" || subtype == "Circle") {
    if (auto r = read_rect_diff(annot, frame)) {
      // Only a square turns into a cloud, as a polygon of its four corners; a cloudy circle stays
      // an ellipse.
      if (subtype == "Square" && cloudy)
        shaped = Shaped{MarkupKind::cloud,
                        GeomPoly{{{r->x, r->y}, {r->x + r->w, r->y}, {r->x + r->w, r->y + r->h},
                                  {r->x, r->y + r->h}}}};
      else
        shaped = Shaped{subtype == "Square" ? MarkupKind::rect : MarkupKind::ellipse, GeomRect{*r}};
      // Another program may fill its shape in the appearance alone.
      if (!velmo && !style.fill)
        if (auto fill = appearance_fill_components(annot.qpdf())) style.fill = color_of_components(*fill);
    }
  } else if (subtype == "Text") {
    if (auto rect = read_annot_numbers(annot, "Rect"); rect && rect->size() == 4) {
      const Rect r = pdf_rect_to_view(frame, {(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]});
      // The centre of the Rect stands unless the private dictionary has a pin of exactly two
      // numbers.
      Point p{r.x + r.w / 2, r.y + r.h / 2};
      if (velmo)
        if (auto pin = read_annot_numbers(*velmo, "Pin"); pin && pin->size() == 2)
          p = pdf_to_view(frame, {(*pin)[0], (*pin)[1]});
      shaped = Shaped{MarkupKind::note, GeomPoint{p}};
      style.color = read_annot_color(annot, "C").value_or(Rgb{240, 100, 36});
    }
  } else if (subtype == "FreeText") {
    if (auto r = read_rect_diff(annot, frame)) {
      apply_free_text_style(style, annot, velmo);
      std::vector<Point> leader;
      if (auto cl = read_annot_numbers(annot, "CL")) leader = pdf_points_to_view(frame, *cl);
      GeomBox box{*r, std::nullopt, std::nullopt};
      // Two leader points make a callout even without the intent, while the intent alone makes one
      // without a tip.
      const bool callout = intent == "FreeTextCallout" || leader.size() >= 2;
      if (callout) {
        if (!leader.empty()) box.tip = leader[0];
        // Only a three-point leader has a knee, its middle point.
        if (leader.size() == 3) box.knee = leader[1];
      }
      shaped = Shaped{callout ? MarkupKind::callout : MarkupKind::text, box};
    }
  } else if (subtype == "Line") {
    if (auto l = read_annot_numbers(annot, "L"); l && l->size() == 4)
      shaped = Shaped{line_kind(private_kind, measure.has_value(), intent, annot),
                      GeomPoly{pdf_points_to_view(frame, *l)}};
  } else if (subtype == "Polygon" || subtype == "PolyLine") {
    if (auto v = read_annot_numbers(annot, "Vertices")) {
      auto points = pdf_points_to_view(frame, *v);
      const MarkupKind kind =
          poly_kind(private_kind, subtype == "Polygon", measure.has_value(), cloudy, intent);
      // A count may mark a single place; every other shape needs two points.
      if (points.size() >= 2 || (kind == MarkupKind::count && points.size() == 1))
        shaped = Shaped{kind, GeomPoly{std::move(points)}};
    }
  } else if (subtype == "Ink") {
    if (auto ink = read_ink_list(annot, frame)) shaped = Shaped{MarkupKind::pen, std::move(*ink)};
  } else if (subtype == "Highlight" || subtype == "StrikeOut" || subtype == "Underline") {
    // Eight numbers make one quad, so fewer give no markup.
    if (auto q = read_annot_numbers(annot, "QuadPoints"); q && q->size() >= 8) {
      const MarkupKind kind = subtype == "Highlight"   ? MarkupKind::highlight
                              : subtype == "StrikeOut" ? MarkupKind::strike
                                                       : MarkupKind::underline;
      shaped = Shaped{kind, GeomQuads{quads_to_rects(frame, *q)}};
      if (kind == MarkupKind::highlight) {
        // A highlight is all fill: the colour moves there and CA becomes the fill opacity, 0.5
        // when missing and at least 0.05, while the general opacity is set to 1.
        style.fill = style.color;
        style.opacity = 1;
        const auto ca = read_number(entry(annot, "CA"));
        style.fillOpacity = std::clamp(ca.value_or(0.5), 0.05, 1.0);
      }
    }
  }
  if (!shaped) return std::nullopt;

  Markup m = read_annot_texts(annot, shaped->kind, std::move(shaped->geom), style);
  // The overrides read the kind and style that read_annot_texts has just stored, so they must
  // follow it.
  if (velmo) apply_private_overrides(m, *velmo);
  const MarkupKind k = m.kind;
  // In a shape of another program CA covers the fill too, so CA 0.4 gives a fill opacity of 0.4.
  if (!velmo && m.style.fill &&
      (k == MarkupKind::cloud || k == MarkupKind::rect || k == MarkupKind::ellipse ||
       k == MarkupKind::polygon))
    m.style.fillOpacity = m.style.opacity;
  // This runs after the overrides, so an area without fill gets 0.18 whatever its private
  // FillOpacity says.
  if (k == MarkupKind::area && !m.style.fill) m.style.fillOpacity = 0.18;
  if (is_measurement(k)) m.scale = measurement_scale(measure, m.geom, page);
  return m;
}

}  // namespace velmo::markup
