// Recognisers for tests: one that answers fixed words, and one that reads a
// dark blob as a word, so the callers' tiling and coordinate work can be
// checked without the real engine.
#pragma once

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

#include "velmo/ocr/recogniser.h"

namespace velmo::ocr::testing {

// Answers `answer(call number, picture)`; keeps the size of every picture.
class ScriptedRecogniser final : public Recogniser {
 public:
  using Answer = std::function<OcrResult(int call, const BgraView& picture)>;
  explicit ScriptedRecogniser(Answer answer, std::optional<std::uint32_t> side = kDefaultMaxSide)
      : answer_(std::move(answer)), side_(side) {}

  OcrResult recognise(const BgraView& picture, const LanguageTag&) override {
    std::lock_guard lock(mutex_);
    sizes.push_back({picture.width, picture.height});
    return answer_(static_cast<int>(sizes.size()) - 1, picture);
  }
  std::optional<std::uint32_t> max_side() const override { return side_; }

  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;

 private:
  Answer answer_;
  std::optional<std::uint32_t> side_;
  std::mutex mutex_;
};

// Always the same words.
inline ScriptedRecogniser fixed_words(OcrWords words) {
  return ScriptedRecogniser([words](int, const BgraView&) -> OcrResult { return words; });
}

// The box of the pixels darker than mid grey is read as `text`, unless they
// cover most of the picture (a dark field holds no word of its own).
inline OcrResult dark_blob(const BgraView& picture, const std::string& text) {
  std::uint32_t x0 = picture.width, y0 = picture.height, x1 = 0, y1 = 0;
  std::uint64_t dark = 0;
  for (std::uint32_t y = 0; y < picture.height; ++y)
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = picture.pixels + (std::size_t{y} * picture.width + x) * 4;
      if ((p[0] + p[1] + p[2]) / 3 >= 128) continue;
      ++dark;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x + 1);
      y1 = std::max(y1, y + 1);
    }
  if (dark == 0 || dark * 2 > std::uint64_t{picture.width} * picture.height) return OcrWords{};
  return OcrWords{{text, {float(x0), float(y0), float(x1 - x0), float(y1 - y0)}}};
}

// A white picture with filled rectangles [x, y, w, h] of one colour (B, G, R).
inline BgraPicture picture_with(std::uint32_t w, std::uint32_t h, std::vector<std::array<std::uint32_t, 4>> boxes,
                                std::array<std::uint8_t, 3> ink = {0, 0, 0},
                                std::array<std::uint8_t, 3> paper = {255, 255, 255}) {
  BgraPicture out{std::vector<std::uint8_t>(std::size_t{w} * h * 4), w, h};
  for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
    out.pixels[i] = paper[0];
    out.pixels[i + 1] = paper[1];
    out.pixels[i + 2] = paper[2];
    out.pixels[i + 3] = 255;
  }
  for (const auto& [bx, by, bw, bh] : boxes)
    for (std::uint32_t y = by; y < by + bh && y < h; ++y)
      for (std::uint32_t x = bx; x < bx + bw && x < w; ++x) {
        std::uint8_t* p = &out.pixels[(std::size_t{y} * w + x) * 4];
        p[0] = ink[0];
        p[1] = ink[1];
        p[2] = ink[2];
      }
  return out;
}

}  // namespace velmo::ocr::testing
