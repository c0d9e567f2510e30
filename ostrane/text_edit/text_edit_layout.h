// The laid-out text of an open text edit as the front end draws it: lines
// with a caret x for every position, the block's box, and the font in use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ostrane::text_edit {

struct TextEditLine {
  std::uint32_t start = 0, end = 0;  // code-point positions in the text, end excluded
  std::vector<float> xs;             // view x of each caret stop: one more than the characters
  float top = 0, bottom = 0;         // view y
};

struct TextEditLayout {
  std::uint32_t uid = 0;
  std::string text;
  std::vector<TextEditLine> lines;
  std::array<float, 4> rect{};  // view space [x, y, w, h]
  std::string font;             // without its subset tag
  std::optional<std::string> substitute;
  std::optional<float> fit;  // the shrink factor, when text over a scan was set smaller
};

nlohmann::ordered_json layout_json(const TextEditLayout& layout);

}  // namespace ostrane::text_edit
