/*
 * Turns readings from velmo::ocr into the JSON answers of two commands, passing engine errors
 * through as text. The caller asks longest_picture_side before drawing, then hands over the
 * finished picture. Both readings use kEditorTiling, so tiled words come out in the order
 * order_in_lines gives them.
 */
#include "ostrane/ocr/ocr_commands.h"

#include "ostrane/ocr/reading_order.h"
#include "ostrane/ocr/word_plausibility.h"
#include "velmo/ocr/ocr_json.h"
#include "velmo/ocr/page_ocr.h"

namespace ostrane::ocr {

std::uint32_t longest_picture_side(const Recogniser& engine) {
  return engine.max_side().value_or(velmo::ocr::kDefaultMaxSide);
}

bool scan_box_big_enough(const ViewRect& area) { return velmo::ocr::scan_box_big_enough(area); }

std::expected<nlohmann::ordered_json, std::string> ocr_page_result(Recogniser& engine, const OcrPagePicture& page,
                                                                   const LanguageTag& language, bool skip_if_text) {
  // Blank words are never counted, so judging the kept words judges them all.
  auto words = velmo::ocr::recognise_page(engine, page, language, skip_if_text, kEditorTiling);
  if (!words) return std::unexpected(words.error());
  // Success has two shapes: null for a page skipped because of its text, and an object whose word
  // list may be empty for a page that was read.
  if (!*words) return nlohmann::ordered_json(nullptr);
  nlohmann::ordered_json out;
  out["words"] = velmo::ocr::ocr_words_json(**words);
  out["hardToRead"] = hard_to_read(**words);
  return out;
}

std::expected<nlohmann::ordered_json, std::string> scan_region_result(Recogniser& engine, const OcrPagePicture& page,
                                                                      const LanguageTag& language,
                                                                      const ViewRect& area, std::uint32_t uid) {
  // An engine failure and a box off the page come back through the same error string.
  auto scan = velmo::ocr::scan_region_task(engine, page, language, area, uid, {kBoxOutsidePage, kEditorTiling});
  if (!scan) return std::unexpected(scan.error());
  return velmo::ocr::scan_text_json(*scan);
}

}  // namespace ostrane::ocr
