// OCR of one whole page, after its picture is made: the skip rule for pages
// that already have text, one plain reading, the tiled reading when that found
// little, and the words turned into view-space points.
#pragma once

#include <optional>

#include "velmo/ocr/ocr_picture.h"
#include "velmo/ocr/page_probe.h"
#include "velmo/ocr/recogniser.h"

namespace velmo::ocr {

// A page with this many characters of text and nothing much else is skipped
// when asked.
inline constexpr std::uint64_t kSkipTextChars = 21;
// Below this many words the plain reading gives way to the tiled one.
inline constexpr std::size_t kEnoughWords = 150;

// Whether the page is left unread: asked to skip pages with text, and it has
// enough text and nothing much else.
bool skipped_for_its_text(const OcrPagePicture& page, bool skip_if_text);

// Whether the plain reading of the whole page found enough words to keep.
inline bool enough_words(const OcrWords& words) { return words.size() >= kEnoughWords; }

// The recognised words in view-space points, blank ones left out.
OcrWords page_words(OcrWords words, float scale);

// The page's words in view-space points, in the order recognition gave them;
// none when the page was skipped.
std::expected<std::optional<OcrWords>, std::string> recognise_page(Recogniser& engine, const OcrPagePicture& page,
                                                                   const LanguageTag& language, bool skip_if_text,
                                                                   const TilingRules& rules = {});

}  // namespace velmo::ocr
