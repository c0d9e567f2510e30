// Markup records: what one review mark on a sheet is made of.
//
// Geometry is in page points of the displayed page: origin top-left, x right,
// y down, the page's rotation already applied. All records are plain values.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmo::markup {

struct Point {
  double x = 0, y = 0;
};
// [x, y, w, h]: top-left corner, width and height.
struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The code of a kind is its position here; the JSON name comes from kind_name.
enum class MarkupKind : std::uint8_t {
  cloud, rect, ellipse, line, arrow, polyline, polygon, pen, highlight, text, callout,
  note, length, path, area, count, angle, radius, strike, underline, other,
};
inline constexpr std::size_t kind_count = 21;

std::span<const std::string_view> kind_names();
std::string_view kind_name(MarkupKind kind);
// What the page shows as the markup's type ("Length").
std::string_view kind_type_name(MarkupKind kind);
// The default subject of a new markup ("Length Measurement").
std::string_view kind_subject_name(MarkupKind kind);
bool is_measurement(MarkupKind kind);

enum class LineStyle : std::uint8_t { solid, dashed, dotted, dashDot, longDash };
enum class LineEnd : std::uint8_t {
  none, openArrow, closedArrow, circle, square, diamond, butt, slash, rOpenArrow, rClosedArrow,
};
enum class FontFamily : std::uint8_t { helvetica, times, courier };
enum class TextAlign : std::uint8_t { left, center, right };

std::span<const std::string_view> line_style_names();
std::span<const std::string_view> line_end_names();
std::span<const std::string_view> font_family_names();
std::span<const std::string_view> text_align_names();

template <typename Enum>
std::string_view enum_name(Enum value);

// Geometry variants; the JSON tag `t` is the variant's name.
struct GeomRect {
  Rect r;
};
struct GeomPoly {
  std::vector<Point> pts;
};
struct GeomInk {
  std::vector<std::vector<Point>> strokes;
};
struct GeomBox {
  Rect r;
  std::optional<Point> tip;   // where a callout's leader points
  std::optional<Point> knee;  // optional bend of the leader
};
struct GeomPoint {
  Point p;
};
struct GeomQuads {
  std::vector<Rect> rects;  // one box per text line covered
};
using Geom = std::variant<GeomRect, GeomPoly, GeomInk, GeomBox, GeomPoint, GeomQuads>;

std::span<const std::string_view> geom_tags();
std::string_view geom_tag(const Geom& geom);

struct Style {
  Rgb color{229, 50, 45};
  double width = 1;
  double opacity = 1;
  std::optional<Rgb> fill;
  double fillOpacity = 0.25;
  double fontSize = 12;
  Rgb textColor{229, 50, 45};
  LineStyle line = LineStyle::solid;
  LineEnd head = LineEnd::none;
  LineEnd tail = LineEnd::none;
  FontFamily font = FontFamily::helvetica;
  bool bold = false;
  bool italic = false;
  TextAlign align = TextAlign::left;
  double cloud = 1;
  bool rounded = false;
};

// A partial style: drafts of new markups and style changes of existing ones.
struct StylePatch {
  std::optional<Rgb> color;
  std::optional<double> width;
  std::optional<double> opacity;
  // Exactly three channels set the fill; any other list removes it.
  std::optional<std::vector<std::uint8_t>> fill;
  std::optional<double> fillOpacity;
  std::optional<double> fontSize;
  std::optional<Rgb> textColor;
  std::optional<LineStyle> line;
  std::optional<LineEnd> head;
  std::optional<LineEnd> tail;
  std::optional<FontFamily> font;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<TextAlign> align;
  std::optional<double> cloud;
  std::optional<bool> rounded;
  // Per-unit presets; `size` scales the defaults of a new markup too.
  std::optional<double> size;
  std::optional<double> widthU;
  std::optional<double> fontU;
};

struct Scale {
  double mmPerPt = 0;  // real-world millimetres per page point
  std::string label;   // as the user chose it, such as "1:100"
};
bool scale_eq(const Scale& a, const Scale& b);
bool scale_eq(const std::optional<Scale>& a, const std::optional<Scale>& b);

// An indirect object of the file: number and generation.
struct ObjectId {
  std::uint32_t num = 0;
  std::uint16_t gen = 0;
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

struct Reply {
  std::string nm;
  std::string author;
  std::string date;
  std::string text;
  std::optional<ObjectId> object;  // the reply's own annotation; never sent to the page
};

// An annotation dictionary as last read from or written to the file. Its
// contents belong to the PDF reader and writer; copies of a markup share it
// read-only.
struct AnnotDictionary;

// Ties a markup to its annotation in the file; never sent to the page. A
// detached origin keeps only the dictionary: the markup is written anew.
struct AnnotOrigin {
  std::vector<ObjectId> otherObjects;  // older review states and foreign state replies
  std::shared_ptr<const AnnotDictionary> dictionary;
  std::optional<ObjectId> annotObject;  // none when written inline in Annots
  std::optional<ObjectId> popupObject;
  std::optional<ObjectId> stateObject;  // the review-state reply
  bool detached = false;
};

struct Markup {
  std::uint32_t id = 0;
  std::uint32_t no = 0;
  MarkupKind kind = MarkupKind::other;
  std::uint64_t page = 0;
  Geom geom;
  Style style;
  std::string subject;
  std::string comment;
  std::string text;
  std::string author;
  std::string created;
  std::string modified;
  std::string status;
  std::string assignee;
  std::vector<Reply> replies;
  std::optional<Scale> scale;
  std::optional<double> depth;  // millimetres; turns an area into a volume
  std::string nm;
  bool editable = true;
  std::string subtype;
  std::optional<AnnotOrigin> origin;
};

}  // namespace velmo::markup
