// Reading the two recognition commands' arguments: both programs take the same
// ones and refuse a box too small to read before any page is drawn.
#pragma once

#include <platform/shell.h>

#include <cstdint>
#include <expected>
#include <string_view>

#include "velmo/base/json/value.h"
#include "velmo/ocr/ocr_word.h"
#include "velmo/ocr/scan_region.h"

namespace velmo::shell {

// `ocr_page`: the words of a whole page.
struct OcrPageCall {
  std::uint32_t doc = 0;
  std::uint32_t uid = 0;
  ocr::LanguageTag lang;
  bool skip_if_text = false;
};

// `scan_region`: the lettering inside a box of the page as shown.
struct ScanRegionCall {
  std::uint32_t doc = 0;
  std::uint32_t uid = 0;
  ocr::ViewRect area{};
  ocr::LanguageTag lang;
};

// The arguments, or the reply naming the first one that does not read.
std::expected<OcrPageCall, platform::Reply> read_ocr_page_call(const json::JsonValue& args, std::string_view command);
std::expected<ScanRegionCall, platform::Reply> read_scan_region_call(const json::JsonValue& args,
                                                                     std::string_view command);

}  // namespace velmo::shell
