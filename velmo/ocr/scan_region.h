// Reading the lettering inside a box the user dragged on a scanned sheet: its
// lines of text with their boxes, and the colours of the paper and the ink,
// so that the box can be redrawn as real text.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velmo/ocr/ocr_picture.h"
#include "velmo/ocr/page_probe.h"
#include "velmo/ocr/recogniser.h"

namespace velmo::ocr {

inline constexpr const char* kBoxTooSmall = "Drag a bigger box around the text.";
inline constexpr const char* kBoxOutsideSheet = "That box is outside the sheet.";

using Rgb = std::array<std::uint8_t, 3>;
using ViewRect = std::array<float, 4>;  // x, y, w, h in points of the page as shown

struct ScanLine {
  std::string text;
  ViewRect rect{};
  bool operator==(const ScanLine&) const = default;
};

struct ScanText {
  std::uint32_t uid = 0;
  ViewRect area{};
  std::vector<ScanLine> lines;
  Rgb paper{255, 255, 255};
  Rgb ink{0, 0, 0};
};

// The box check made before anything is asked of the engine: finite, at least
// 8 points wide and 6 high.
bool scan_box_big_enough(const ViewRect& area);

// Words (in points) grouped into the lines that lie in `area`, top to bottom.
std::vector<ScanLine> group_words_to_lines(const OcrWords& words, const ViewRect& area);

// What the programs' region scans say of a box off the picture, and how
// their tiled reading orders words.
struct ScanRules {
  const char* box_outside = kBoxOutsideSheet;
  TilingRules tiling;
};

// The region scan on a page picture; the engine reads only a band around the
// box.
std::expected<ScanText, std::string> scan_region_task(Recogniser& engine, const OcrPagePicture& page,
                                                      const LanguageTag& language, const ViewRect& area,
                                                      std::uint32_t uid, const ScanRules& rules = {});

}  // namespace velmo::ocr
