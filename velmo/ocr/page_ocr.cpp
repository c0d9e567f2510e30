#include "velmo/ocr/page_ocr.h"

#include "velmo/ocr/ocr_picture.h"
#include "velmo/text/utf8.h"

namespace velmo::ocr {

std::expected<std::optional<OcrWords>, std::string> recognise_page(Recogniser& engine, const OcrPagePicture& page,
                                                                   const LanguageTag& language, bool skip_if_text) {
  if (skip_if_text && page.text_chars >= kSkipTextChars && !page.busy) return std::optional<OcrWords>();

  const BgraView picture = page.picture.view();
  auto words = engine.recognise(picture, language);
  if (!words) return std::unexpected(words.error());
  if (words->size() < kEnoughWords) {
    words = ocr_picture(engine, picture, language);
    if (!words) return std::unexpected(words.error());
  }

  OcrWords out;
  for (OcrWord& word : *words) {
    if (text::trim_unicode_white_space(word.text).empty()) continue;
    for (float& v : word.rect) v /= page.scale;
    out.push_back(std::move(word));
  }
  return std::optional<OcrWords>(std::move(out));
}

}  // namespace velmo::ocr
