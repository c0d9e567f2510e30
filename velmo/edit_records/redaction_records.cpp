/*
 * Reads search requests, marked areas and recognised text from JSON into typed records. Larger
 * records are built from smaller ones: a member's type names the element, as in a vector of
 * OcrWord, and that element type has its own reader here. Member reads are not checked one by one,
 * so a failure comes out through the finish call that ends the record. A pattern is the exception,
 * being a single value matched against a table of names.
 */
#include "velmo/edit_records/redaction_records.h"

#include <array>
#include <string_view>

#include "velmo/base/json/tagged.h"

namespace velmo::edit {

namespace {
// Position ties a name to its enumerator: "tfn" is at index 3 and RedactPattern::tfn has the value
// 3. Adding or moving a name needs the same change in the enum, or a word would read as another
// kind.
constexpr std::array<std::string_view, 6> pattern_names{"email", "phone", "card", "tfn", "abn", "date"};
}  // namespace

ReadResult<RedactPattern> read_json(json::Tag<RedactPattern>, const JsonValue& value) {
  return json::read_enum<RedactPattern>(value, pattern_names);
}

// No member is required, so a search may send patterns without a query or a query without
// patterns.
ReadResult<RedactFind> read_json(json::Tag<RedactFind>, const JsonValue& value) {
  auto r = record_reader(value, "struct RedactFind");
  RedactFind find;
  find.query = r.defaulted<std::string>("query");
  find.regex = r.defaulted<bool>("regex", false);
  find.match_case = r.defaulted<bool>("matchCase", false);
  find.whole_word = r.defaulted<bool>("wholeWord", false);
  find.patterns = r.defaulted<std::vector<RedactPattern>>("patterns");
  return r.finish(std::move(find));
}

ReadResult<RedactItem> read_json(json::Tag<RedactItem>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct RedactItem", form);
  RedactItem item;
  item.uid = r.required<PageUid>("uid");
  item.rects = r.required<std::vector<Rect>>("rects");
  item.label = r.defaulted<std::optional<std::string>>("label", std::nullopt);  // may be left off an array
  return r.finish(std::move(item));
}

ReadResult<ScanLine> read_json(json::Tag<ScanLine>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct ScanLine", form);
  ScanLine line;
  line.text = r.required<std::string>("text");
  line.rect = r.required<Rect>("rect");
  return r.finish(std::move(line));
}

ReadResult<ScanText> read_json(json::Tag<ScanText>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct ScanText", form);
  ScanText scan;
  scan.uid = r.required<PageUid>("uid");
  scan.area = r.required<Rect>("area");
  scan.lines = r.required<std::vector<ScanLine>>("lines");
  scan.paper = r.required<Colour>("paper");
  scan.ink = r.required<Colour>("ink");
  return r.finish(std::move(scan));
}

ReadResult<OcrWord> read_json(json::Tag<OcrWord>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct OcrWord", form);
  OcrWord word;
  word.text = r.required<std::string>("text");
  word.rect = r.required<Rect>("rect");
  return r.finish(std::move(word));
}

ReadResult<OcrPage> read_json(json::Tag<OcrPage>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct OcrPage", form);
  OcrPage page;
  page.uid = r.required<PageUid>("uid");
  page.words = r.required<std::vector<OcrWord>>("words");
  return r.finish(std::move(page));
}

}  // namespace velmo::edit
