// The OCR replies as JSON.
#pragma once

#include <nlohmann/json.hpp>

#include "velmo/ocr/ocr_word.h"
#include "velmo/ocr/scan_region.h"

namespace velmo::ocr {

// [{"text", "rect": [x, y, w, h]}, …]
nlohmann::ordered_json ocr_words_json(const OcrWords& words);

// {"uid", "area", "lines": [{"text", "rect"}], "paper": [r, g, b], "ink": [r, g, b]}
nlohmann::ordered_json scan_text_json(const ScanText& scan);

}  // namespace velmo::ocr
