/*
 * Reads one page on the calling thread: a skipped page never reaches the engine, and a plain
 * reading with too few words is thrown away whole for the tiled one before blanks are dropped and
 * boxes scaled.
 */
#include "velmo/ocr/page_ocr.h"

#include "velmo/ocr/ocr_picture.h"
#include "velmo/text/utf8.h"

namespace velmo::ocr {

bool skipped_for_its_text(const OcrPagePicture& page, bool skip_if_text) {
  // 21 characters are enough and 20 are not.
  return skip_if_text && page.text_chars >= kSkipTextChars && !page.busy;
}

OcrWords page_words(OcrWords words, float scale) {
  OcrWords out;
  for (OcrWord& word : words) {
    if (text::trim_unicode_white_space(word.text).empty()) continue;
    // Pixels to points: at 300 dpi the scale is 300 / 72, so 250 pixels become 60 points.
    for (float& v : word.rect) v /= scale;
    out.push_back(std::move(word));
  }
  return out;
}

std::expected<std::optional<OcrWords>, std::string> recognise_page(Recogniser& engine, const OcrPagePicture& page,
                                                                   const LanguageTag& language, bool skip_if_text,
                                                                   const TilingRules& rules) {
  if (skipped_for_its_text(page, skip_if_text)) return std::optional<OcrWords>();

  const BgraView picture = page.picture.view();
  auto words = engine.recognise(picture, language);
  if (!words) return std::unexpected(words.error());
  if (!enough_words(*words)) {
    words = ocr_picture(engine, picture, language, rules);
    if (!words) return std::unexpected(words.error());
  }
  return std::optional<OcrWords>(page_words(std::move(*words), page.scale));
}

}  // namespace velmo::ocr
