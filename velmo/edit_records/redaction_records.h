// What the page sends to find and mark things for redaction, and the text
// that recognition found on scanned sheets, sent back to be written into the
// pages. Reading checks shapes and types only; page editing judges the values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velmo/edit_records/values.h"
#include "velmo/base/json/read.h"

namespace velmo::edit {

// Built-in kinds of information a search finds as well as its words; the
// order is the stored value.
enum class RedactPattern : std::uint8_t { email, phone, card, tfn, abn, date };

struct RedactFind {
  std::string query;  // a regular expression when `regex`
  bool regex = false;
  bool match_case = false;
  bool whole_word = false;
  std::vector<RedactPattern> patterns;  // as ticked, repeats kept
  friend bool operator==(const RedactFind&, const RedactFind&) = default;
};

// Areas marked on one page, in page points from the top-left corner of the
// page as shown, y down.
struct RedactItem {
  PageUid uid = 0;
  std::vector<Rect> rects;
  std::optional<std::string> label;  // none: no label on the box
  friend bool operator==(const RedactItem&, const RedactItem&) = default;
};

struct ScanLine {
  std::string text;
  Rect rect{};
  friend bool operator==(const ScanLine&, const ScanLine&) = default;
};

// Exactly what recognising a box of a page gave.
struct ScanText {
  PageUid uid = 0;
  Rect area{};
  std::vector<ScanLine> lines;
  Colour paper{};
  Colour ink{};
  friend bool operator==(const ScanText&, const ScanText&) = default;
};

struct OcrWord {
  std::string text;
  Rect rect{};
  friend bool operator==(const OcrWord&, const OcrWord&) = default;
};

struct OcrPage {
  PageUid uid = 0;
  std::vector<OcrWord> words;
  friend bool operator==(const OcrPage&, const OcrPage&) = default;
};

ReadResult<RedactPattern> read_json(json::Tag<RedactPattern>, const JsonValue& value);
ReadResult<RedactFind> read_json(json::Tag<RedactFind>, const JsonValue& value);
ReadResult<RedactItem> read_json(json::Tag<RedactItem>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);
ReadResult<ScanLine> read_json(json::Tag<ScanLine>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);
ReadResult<ScanText> read_json(json::Tag<ScanText>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);
ReadResult<OcrWord> read_json(json::Tag<OcrWord>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);
ReadResult<OcrPage> read_json(json::Tag<OcrPage>, const JsonValue& value,
                           json::RecordForm form = json::RecordForm::object);

}  // namespace velmo::edit
