// A stamp or mark the drawing app places on a page: a picture, a line of
// text or a redaction mark. Positions are display points of the page: origin
// at the top-left corner of the visible box as shown, y down. The kind is one
// of the record's own members, `kind`, given as a name or as its index.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velmo/edit_records/values.h"
#include "velmo/base/json/read.h"

namespace velmo::edit {

struct ImageStamp {
  Rect rect{};
  std::string png;    // Base64 picture
  std::string label;  // "Tick", "Cross", "Signature", "Initials", "Image"
  float opacity = 1;
  friend bool operator==(const ImageStamp&, const ImageStamp&) = default;
};

struct TextStamp {
  float x = 0;
  float y = 0;
  std::string text;
  float size = 0;
  Colour color{};
  float opacity = 1;
  friend bool operator==(const TextStamp&, const TextStamp&) = default;
};

struct RedactMark {
  std::vector<Rect> rects;
  std::optional<std::string> label;
  friend bool operator==(const RedactMark&, const RedactMark&) = default;
};

// The alternatives stand in the order of the kinds' indexes.
using AnnotSpec = std::variant<ImageStamp, TextStamp, RedactMark>;

ReadResult<AnnotSpec> read_json(json::Tag<AnnotSpec>, const JsonValue& value);

}  // namespace velmo::edit
