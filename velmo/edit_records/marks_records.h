// Headers, footers, watermarks and Bates numbers to draw onto pages, the
// document details, what hidden information to remove, and how pictures are
// shrunk and the file compressed. Reading checks shapes and types only; the
// ranges and choices the page offers are judged where the edit is applied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velmo/edit_records/values.h"
#include "velmo/base/json/read.h"

namespace velmo::edit {

// One header or footer line; the texts may hold "{page}", "{pages}",
// "{date}", "{file}" and "{bates}".
struct Slots {
  std::string left;
  std::string center;
  std::string right;
  friend bool operator==(const Slots&, const Slots&) = default;
};

struct WatermarkImage {
  std::string png;  // Base64 of a PNG file, not decoded here
  float scale = 0;  // the picture's width as a fraction of the page width
  friend bool operator==(const WatermarkImage&, const WatermarkImage&) = default;
};

struct Watermark {
  std::string text;  // empty for a picture watermark
  float size = 0;
  Colour color{};
  float opacity = 0;
  float rotation = 0;  // degrees, anticlockwise
  bool behind = false;
  std::optional<std::string> font;
  std::optional<std::string> position;
  bool tile = false;
  std::optional<WatermarkImage> image;
  friend bool operator==(const Watermark&, const Watermark&) = default;
};

struct Marks {
  std::optional<Slots> header;
  std::optional<Slots> footer;
  std::optional<Watermark> watermark;
  std::optional<Colour> background;
  float size = 0;  // header and footer font size
  Colour color{};
  float margin = 0;
  std::vector<PageUid> uids;  // empty: every page
  std::uint32_t start = 0;    // where "{page}" counts from
  std::string bates_prefix;
  std::uint32_t bates_start = 0;
  std::uint64_t bates_digits = 0;
  std::string date;  // what "{date}" stands for
  friend bool operator==(const Marks&, const Marks&) = default;
};

struct DocInfo {
  std::string title;
  std::string author;
  std::string subject;
  std::string keywords;
  friend bool operator==(const DocInfo&, const DocInfo&) = default;
};

// Each flag removes one kind of hidden information; none set selects nothing.
struct Sanitize {
  bool metadata = false;
  bool comments = false;
  bool attachments = false;
  bool scripts = false;
  bool bookmarks = false;
  bool forms = false;
  bool outside_crop = false;
  bool invisible_text = false;
  bool review = false;
  friend bool operator==(const Sanitize&, const Sanitize&) = default;
};

struct Shrink {
  float dpi = 0;  // pictures sharper than this are re-encoded
  std::uint8_t quality = 0;  // JPEG quality
  friend bool operator==(const Shrink&, const Shrink&) = default;
};

struct Optimize {
  bool linearize = false;
  friend bool operator==(const Optimize&, const Optimize&) = default;
};

ReadResult<Slots> read_json(json::Tag<Slots>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);
ReadResult<WatermarkImage> read_json(json::Tag<WatermarkImage>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);
ReadResult<Watermark> read_json(json::Tag<Watermark>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);
ReadResult<Marks> read_json(json::Tag<Marks>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);
ReadResult<DocInfo> read_json(json::Tag<DocInfo>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);
ReadResult<Sanitize> read_json(json::Tag<Sanitize>, const JsonValue& value);
ReadResult<Shrink> read_json(json::Tag<Shrink>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);
ReadResult<Optimize> read_json(json::Tag<Optimize>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);

}  // namespace velmo::edit
