/*
 * Writes a laid-out text edit as JSON for the front end, with the keys in the order they are
 * added. Coordinates go through json_f32, while the uid and the code-point positions stay
 * integers.
 */
#include "ostrane/text_edit/text_edit_layout.h"

#include "ostrane/text_edit/text_blocks.h"
#include "velmo/base/json/write.h"

namespace ostrane::text_edit {

nlohmann::ordered_json layout_json(const TextEditLayout& layout) {
  using velmo::json::json_f32;
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (const TextEditLine& line : layout.lines) {
    nlohmann::ordered_json xs = nlohmann::ordered_json::array();
    for (float x : line.xs) xs.push_back(json_f32(x));
    lines.push_back({{"start", line.start},
                     {"end", line.end},
                     {"xs", std::move(xs)},
                     {"top", json_f32(line.top)},
                     {"bottom", json_f32(line.bottom)}});
  }
  nlohmann::ordered_json out;
  out["uid"] = layout.uid;
  out["text"] = layout.text;
  out["lines"] = std::move(lines);
  out["rect"] = rect_json(layout.rect);
  out["font"] = layout.font;
  // Absence is written as null, so the key is there in each answer: an edit still in its own font
  // gives a null substitute.
  out["substitute"] = layout.substitute ? nlohmann::ordered_json(*layout.substitute) : nullptr;
  out["fit"] = layout.fit ? nlohmann::ordered_json(json_f32(*layout.fit)) : nullptr;
  return out;
}

}  // namespace ostrane::text_edit
