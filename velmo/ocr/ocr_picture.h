// The thorough recogniser for a picture where one plain engine call finds too
// little: the picture is cut into overlapping tiles, each tile that holds
// anything is enlarged and read plain and as an inverted grey copy, the whole
// picture is read both ways too, and the readings are merged into words in
// reading order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velmo/ocr/recogniser.h"

namespace velmo::ocr {

// Which reading of the picture saw a word.
enum Pass : int { kTilePlain = 0, kTileInverted = 1, kWholePlain = 2, kWholeInverted = 3 };

struct Reading {
  int pass = kTilePlain;
  std::string text;
  std::array<float, 4> rect{};  // pixels of the input picture
  // The box reaches an edge where its tile was cut out of the picture: the
  // word may be cut there, or carry the remains of a cut letter beside it.
  bool at_seam = false;
};

// A tile of the working picture: columns [x0, x1), rows [y0, y1).
struct TileRect {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const TileRect&) const = default;
};

// The tiles of a W × H working picture, rows top to bottom and columns left to
// right: at least two columns, tiles of about 750 pixels overlapping by an
// eighth, none 16 pixels or less across.
std::vector<TileRect> tile_grid(std::uint32_t width, std::uint32_t height);

// Whether a tile holds anything: the grey of every third pixel spreads by 25
// or more.
bool tile_has_ink(const BgraView& tile);

// Letters, digits and "#", lower-cased: what readings of one word are
// compared by.
std::string ocr_match_key(std::string_view text);

// (agreement, quality) of reading `k` of a group (see ocr_picture.cpp).
std::pair<int, int> rate_ocr_reading(const std::vector<const Reading*>& group, const Reading& k);

// Readings that overlap by more than half of the smaller box become one word,
// the best-rated reading of each giving its text and box; in first-seen order.
// Between readings of equal agreement one clear of a tile's seam wins before
// quality is looked at, so a seam's cut letters never widen a word's box.
OcrWords merge_readings(const std::vector<Reading>& readings);

// Reading order: rows of about 0.6 of the middle word height, top to bottom,
// then left to right.
void order_words(OcrWords& words);

// Where the programs' tiled readings part: how the merged words are put in
// reading order.
struct TilingRules {
  void (*order)(OcrWords& words) = order_words;
};

// The whole recogniser. "bad page image" for a buffer too short for its size;
// an engine error ends it with that error.
OcrResult ocr_picture(Recogniser& engine, const BgraView& picture, const LanguageTag& language,
                      const TilingRules& rules = {});

// The same recogniser cut into steps that need not run in order nor on one
// thread: one step a tile (both its readings), then the whole picture plain,
// then inverted. Putting the steps' readings together in step order gives
// exactly what one thread reading them in turn collects, so the words do not
// depend on how the steps were shared out. `picture` must outlive it.
class TiledReading {
 public:
  // "bad page image" for a buffer too short for its size.
  static std::expected<TiledReading, std::string> plan(const Recogniser& engine, const BgraView& picture,
                                                       const TilingRules& rules = {});

  std::size_t steps() const { return tiles_.size() + 2; }

  // Runs one step; different steps may run on different threads at once.
  std::expected<void, std::string> run(Recogniser& engine, std::size_t step, const LanguageTag& language);

  // The merged words in reading order, once every step has run.
  OcrWords finish() const;

 private:
  TiledReading() = default;
  BgraView working() const { return reduced_.pixels.empty() ? picture_ : reduced_.view(); }

  BgraView picture_;
  BgraPicture reduced_;  // the picture brought down to the working size, when it was larger
  float reduction_ = 1;
  float limit_ = kDefaultMaxSide;
  TilingRules rules_;
  std::vector<TileRect> tiles_;
  std::vector<std::vector<Reading>> readings_;  // by step
};

}  // namespace velmo::ocr
