// What the editor's two recognition commands do once the engine thread has
// drawn the page: the words of a whole page with the hard-to-read flag, and
// the lines and colours inside a box the user dragged.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "velmo/ocr/page_probe.h"
#include "velmo/ocr/recogniser.h"
#include "velmo/ocr/scan_region.h"

namespace ostrane::ocr {

using velmo::ocr::LanguageTag;
using velmo::ocr::OcrPagePicture;
using velmo::ocr::Recogniser;
using velmo::ocr::ViewRect;

inline constexpr const char* kBoxTooSmall = velmo::ocr::kBoxTooSmall;
inline constexpr const char* kBoxOutsidePage = "That box is outside the page.";

// The longest picture side to draw the page at: the engine's own limit, or
// 4000 when it cannot tell.
std::uint32_t longest_picture_side(const Recogniser& engine);

// At least 8 points wide and 6 high: checked before the page is drawn.
bool scan_box_big_enough(const ViewRect& area);

// null when the page is skipped for the text it has; else
// {"words": [{text, rect in points}], "hardToRead"}.
std::expected<nlohmann::ordered_json, std::string> ocr_page_result(Recogniser& engine, const OcrPagePicture& page,
                                                                   const LanguageTag& language, bool skip_if_text);

// {"uid", "area", "lines", "paper", "ink"}.
std::expected<nlohmann::ordered_json, std::string> scan_region_result(Recogniser& engine, const OcrPagePicture& page,
                                                                      const LanguageTag& language,
                                                                      const ViewRect& area, std::uint32_t uid);

}  // namespace ostrane::ocr
