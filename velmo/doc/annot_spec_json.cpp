/*
 * Turns stamp and redaction specs into ordered JSON and reads them back. The variant's alternative
 * selects a tree_of overload, whose tree ser_annot_spec writes as text; reading is left to
 * json::read_text. The ordered JSON type keeps insertion order, so the order of the entries in
 * each tree_of is the order of the keys in the stored text.
 */
#include "velmo/doc/annot_spec_json.h"

#include "velmo/pdf/json_float.h"
#include "velmo/base/json/read.h"
#include "velmo/base/json/write.h"

namespace velmo::doc {

namespace {

using Json = nlohmann::ordered_json;

Json rect_tree(const edit::Rect& rect) {
  Json out = Json::array();
  for (float v : rect) out.push_back(pdf::json_float(v));
  return out;
}

Json tree_of(const edit::ImageStamp& s) {
  return Json{{"kind", "image"},
              {"rect", rect_tree(s.rect)},
              {"png", s.png},
              {"label", s.label},
              {"opacity", pdf::json_float(s.opacity)}};
}

Json tree_of(const edit::TextStamp& s) {
  return Json{{"kind", "text"},
              {"x", pdf::json_float(s.x)},
              {"y", pdf::json_float(s.y)},
              {"text", s.text},
              {"size", pdf::json_float(s.size)},
              {"color", Json::array({s.color[0], s.color[1], s.color[2]})},
              {"opacity", pdf::json_float(s.opacity)}};
}

Json tree_of(const edit::RedactMark& m) {
  Json out{{"kind", "redact"}};
  Json rects = Json::array();
  for (const auto& r : m.rects) rects.push_back(rect_tree(r));
  out["rects"] = std::move(rects);
  // Without a label the key is left out rather than written as null, while `rects` is written even
  // when empty.
  if (m.label) out["label"] = *m.label;
  return out;
}

}  // namespace

nlohmann::ordered_json annot_spec_tree(const edit::AnnotSpec& spec) {
  // A new alternative in the variant needs its own tree_of overload, or this does not compile.
  return std::visit([](const auto& s) { return tree_of(s); }, spec);
}

std::string ser_annot_spec(const edit::AnnotSpec& spec) {
  return json::write_json(annot_spec_tree(spec), json::WholeReals::with_point);
}

std::expected<edit::AnnotSpec, std::string> de_annot_spec(std::string_view text) {
  return json::read_text<edit::AnnotSpec>(text);
}

}  // namespace velmo::doc
