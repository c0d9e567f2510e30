// The OCR engine as the rest of the app sees it: one call that reads the words
// of one picture. The real one is Tesseract (tesseract_recogniser.h); tests
// give the callers a recogniser of their own.
#pragma once

#include <cstdint>
#include <optional>

#include "velmo/ocr/ocr_word.h"

namespace velmo::ocr {

// The engine's own limit on the longer side of a picture, and the side used
// when the engine cannot say.
inline constexpr std::uint32_t kDefaultMaxSide = 4000;

class Recogniser {
 public:
  virtual ~Recogniser() = default;

  // The words of the picture, line by line in the engine's order and word by
  // word within a line, with boxes in pixels of that picture. Nothing is
  // filtered: blank words and empty boxes come through as the engine gives
  // them. May be called from several threads at once.
  virtual OcrResult recognise(const BgraView& picture, const LanguageTag& language) = 0;

  // The longest picture side the engine accepts; none when it cannot tell.
  virtual std::optional<std::uint32_t> max_side() const = 0;
};

// The page picture's longest side for a region scan and a page OCR: the
// engine's limit, at most 5000; 4000 when the engine cannot tell.
std::uint32_t ocr_render_limit(const Recogniser& recogniser);

}  // namespace velmo::ocr
