// The description of an annotation the editor makes: one of nine kinds,
// tagged by `kind`, with positions in the page's displayed points (rotation
// applied, origin top left, y down). It arrives inside edits and is stored,
// compact and `kind` first, under the annotation's key `OstraneSpec`, which is
// how the editor knows its own annotations again. A picture is stored as its
// kind alone: its data never enters the file.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velmo/base/json/read.h"
#include "velmo/edit_records/annot_spec.h"
#include "velmo/edit_records/values.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace ostrane::annots {

using velmo::edit::Colour;
using velmo::edit::Rect;
using velmo::json::JsonValue;
using Point = std::array<float, 2>;
using Stroke = std::vector<Point>;

inline constexpr const char* kSpecKey = "OstraneSpec";
inline constexpr std::string_view kImageSpecText = R"({"kind":"image"})";
inline constexpr std::string_view kRedactSpecStart = R"({"kind":"redact")";

enum class MarkupStyle { highlight, underline, strikeout, squiggly };
enum class DashStyle { solid, dashed, dotted };
inline constexpr std::array<std::string_view, 4> markup_style_names{"highlight", "underline", "strikeout",
                                                                     "squiggly"};
inline constexpr std::array<std::string_view, 3> dash_style_names{"solid", "dashed", "dotted"};

struct MarkupSpec {
  MarkupStyle style = MarkupStyle::highlight;
  std::vector<Rect> rects;
  Colour color{};
  float opacity = 1;
  std::optional<std::string> text;  // the page text under it, made its contents
  friend bool operator==(const MarkupSpec&, const MarkupSpec&) = default;
};

struct NoteSpec {
  float x = 0, y = 0;  // the icon's top-left corner
  Colour color{};
  std::string contents;
  friend bool operator==(const NoteSpec&, const NoteSpec&) = default;
};

struct InkSpec {
  std::vector<Stroke> strokes;
  Colour color{};
  float width = 1;
  float opacity = 1;
  friend bool operator==(const InkSpec&, const InkSpec&) = default;
};

struct ShapeSpec {
  bool ellipse = false;
  Rect rect{};
  Colour color{};
  std::optional<Colour> fill;
  float width = 1;
  float opacity = 1;
  DashStyle dash = DashStyle::solid;
  bool rounded = false;
  friend bool operator==(const ShapeSpec&, const ShapeSpec&) = default;
};

struct LineSpec {
  Point from{}, to{};
  bool arrow = false;  // a head at `to`
  Colour color{};
  float width = 1;
  float opacity = 1;
  DashStyle dash = DashStyle::solid;
  bool both = false;  // with `arrow`, a head at `from` too
  friend bool operator==(const LineSpec&, const LineSpec&) = default;
};

// Pictures, text boxes and redaction marks are the drawing app's stamps,
// member for member.
using ImageSpec = velmo::edit::ImageStamp;
using TextSpec = velmo::edit::TextStamp;
using RedactSpec = velmo::edit::RedactMark;

// A text box with a leader line from its frame to `tip`.
struct CalloutSpec {
  TextSpec box;
  Point tip{};
  friend bool operator==(const CalloutSpec&, const CalloutSpec&) = default;
};

// The alternatives stand in the kinds' order.
using AnnotSpec =
    std::variant<MarkupSpec, NoteSpec, InkSpec, ShapeSpec, LineSpec, ImageSpec, TextSpec, CalloutSpec, RedactSpec>;
inline constexpr std::array<std::string_view, 9> annot_kind_names{"markup", "note",  "ink",     "shape", "line",
                                                                  "image",  "text",  "callout", "redact"};

// Reads a description that stands inside an edit: `kind` anywhere, then the
// kind's members in the order of the text; unknown members are ignored.
velmo::edit::ReadResult<AnnotSpec> read_json(velmo::json::Tag<AnnotSpec>, const JsonValue& value);

// The stored form: compact, `kind` first, every member in declaration order
// with its default filled in; a picture is exactly {"kind":"image"}.
std::string ser_annot_spec(const AnnotSpec& spec);
// A stored text read back (white space around the object allowed).
std::expected<AnnotSpec, std::string> de_annot_spec(std::string_view text);

// The label of a redaction mark: from the stored description when it is a
// redact one, else the standard `OverlayText`; trimmed, possibly empty.
std::string stored_annot_spec(const velmo::pdfium::Pdfium& pdf, FPDF_ANNOTATION annot);

}  // namespace ostrane::annots
