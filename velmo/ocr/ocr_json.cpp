/*
 * Builds the replies from recognised words and scanned regions, with all rectangles going through
 * one helper so that their numbers are written alike. The JSON type keeps insertion order, so the
 * order of the assignments is the order of the keys in the output.
 */
#include "velmo/ocr/ocr_json.h"

#include "velmo/pdf/json_float.h"

namespace velmo::ocr {
namespace {

nlohmann::ordered_json rect_json(const std::array<float, 4>& rect) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (float v : rect) out.push_back(pdf::json_float(v));
  return out;
}

nlohmann::ordered_json rgb_json(const Rgb& colour) {
  return nlohmann::ordered_json::array({colour[0], colour[1], colour[2]});
}

}  // namespace

nlohmann::ordered_json ocr_words_json(const OcrWords& words) {
  // Starting from an explicit array makes an empty result "[]"; a default value would be null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const OcrWord& word : words) {
    nlohmann::ordered_json entry;
    entry["text"] = word.text;
    entry["rect"] = rect_json(word.rect);
    out.push_back(std::move(entry));
  }
  return out;
}

nlohmann::ordered_json scan_text_json(const ScanText& scan) {
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (const ScanLine& line : scan.lines) {
    nlohmann::ordered_json entry;
    entry["text"] = line.text;
    entry["rect"] = rect_json(line.rect);
    lines.push_back(std::move(entry));
  }
  nlohmann::ordered_json out;
  out["uid"] = scan.uid;
  out["area"] = rect_json(scan.area);
  out["lines"] = std::move(lines);
  out["paper"] = rgb_json(scan.paper);
  out["ink"] = rgb_json(scan.ink);
  return out;
}

}  // namespace velmo::ocr
