/*
 * Reads a picture several times and merges the results into one list of words. A planned reading
 * cuts a reduced working copy into overlapping tiles, each read plain and inverted, and then reads
 * the whole input both ways. Each step stores its readings in its own slot, with boxes mapped back
 * to input pixels. Once the steps have run, finish groups overlapping boxes, keeps the best
 * reading of each group and puts the words in order.
 */
#include "velmo/ocr/ocr_picture.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <locale.h>
#include <tuple>

#include "velmo/ocr/float_order.h"
#include "velmo/ocr/picture_ops.h"
#include "velmo/text/utf8.h"
#include "velmo/text/word_chars.h"

namespace velmo::ocr {
namespace {

constexpr float kWorkingMaxSide = 3000;
constexpr float kTileSide = 750;
constexpr std::uint32_t kThinnestTile = 16;
constexpr int kInkSpread = 25;
// Working pixels from a seam within which a box counts as reaching it.
constexpr float kSeamReach = 2;

std::uint32_t ceil_div(std::uint32_t a, std::uint32_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

// Unicode lower case; PDFium and Tesseract both hand us UTF-8, and the C
// library's UTF-8 locale carries the mapping.
char32_t lower_case(char32_t c) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  // Without the locale only ASCII letters are folded; other characters pass unchanged.
  if (!utf8) return c < 0x80 && c >= 'A' && c <= 'Z' ? c + 32 : c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

bool is_key_char(char32_t c) { return c == U'#' || text::is_letter_or_digit(c); }

bool is_junk(char32_t c) {
  static constexpr std::u32string_view kAllowed = U"#.,-'&%$@()/:";
  return !text::is_unicode_white_space(c) && !text::is_letter_or_digit(c) && kAllowed.find(c) == kAllowed.npos;
}

// Allowed punctuation and spaces count nothing: "A-1" scores 2, "A~1" scores 1 - 2 + 1 = 0.
int quality_of(std::string_view text) {
  int quality = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = text::next_code_point_or_replacement(text, pos);
    if (is_key_char(c)) quality += 1;
    else if (is_junk(c)) quality -= 2;
  }
  return quality;
}

float area(const std::array<float, 4>& r) { return r[2] * r[3]; }

// More than half of the smaller box lies in both.
bool same_word(const std::array<float, 4>& a, const std::array<float, 4>& b) {
  const float ix = std::min(a[0] + a[2], b[0] + b[2]) - std::max(a[0], b[0]);
  const float iy = std::min(a[1] + a[3], b[1] + b[3]) - std::max(a[1], b[1]);
  // Written as negations so that a NaN overlap is rejected too.
  if (!(ix > 0) || !(iy > 0)) return false;
  // The floor of 1 avoids dividing by zero for an empty box.
  return ix * iy / std::max(std::min(area(a), area(b)), 1.0f) > 0.5f;
}

bool blank(std::string_view text) { return text::trim_unicode_white_space(text).empty(); }

// Reads `picture` and adds its visible words as readings of `pass`, their boxes
// mapped by (x / scale + dx) / v and the sizes by / scale / v.
std::expected<void, std::string> read_into(Recogniser& engine, const BgraView& picture, const LanguageTag& language,
                                           int pass, float scale, float dx, float dy, float v,
                                           std::vector<Reading>& out) {
  auto words = engine.recognise(picture, language);
  if (!words) return std::unexpected(words.error());
  for (OcrWord& word : *words) {
    if (blank(word.text)) continue;
    const auto& r = word.rect;
    // With scale 2, dx 657 and v 0.5, an x of 200 becomes (100 + 657) / 0.5 = 1514, and a width of
    // 80 stays 80 / 2 / 0.5 = 80.
    out.push_back({pass, std::move(word.text),
                   {(r[0] / scale + dx) / v, (r[1] / scale + dy) / v, r[2] / scale / v, r[3] / scale / v}});
  }
  return {};
}

// Whether `rect` (input pixels) comes within reach of an edge of `tile` that
// lies inside the W × H working picture.
bool reaches_seam(const std::array<float, 4>& rect, const TileRect& tile, std::uint32_t width, std::uint32_t height,
                  float v) {
  const float left = rect[0] * v, top = rect[1] * v, right = (rect[0] + rect[2]) * v,
              bottom = (rect[1] + rect[3]) * v;
  return (tile.x0 > 0 && left <= static_cast<float>(tile.x0) + kSeamReach) ||
         (tile.x1 < width && right >= static_cast<float>(tile.x1) - kSeamReach) ||
         (tile.y0 > 0 && top <= static_cast<float>(tile.y0) + kSeamReach) ||
         (tile.y1 < height && bottom >= static_cast<float>(tile.y1) - kSeamReach);
}

std::expected<void, std::string> read_tile(Recogniser& engine, const BgraView& working, const TileRect& tile,
                                           float limit, float v, const LanguageTag& language,
                                           std::vector<Reading>& out) {
  BgraPicture cut = cut_picture(working, tile.x0, tile.y0, tile.x1, tile.y1);
  // A tile without contrast is a success with no readings, which spares two calls to the engine.
  if (cut.pixels.empty() || !tile_has_ink(cut.view())) return {};
  const float longer = static_cast<float>(std::max(tile.x1 - tile.x0, tile.y1 - tile.y0));
  // Small tiles are enlarged towards the engine's limit, at most twofold: a longer side of 936
  // gives 1.6 at a limit of 1500, and 2 at a limit of 2000.
  float scale = std::clamp(limit / longer, 1.0f, 2.0f);
  if (scale > 1.05f) {
    const auto w = static_cast<std::uint32_t>(static_cast<float>(tile.x1 - tile.x0) * scale);
    const auto h = static_cast<std::uint32_t>(static_cast<float>(tile.y1 - tile.y0) * scale);
    cut = resize_picture(cut.view(), w, h, ResizeFilter::CatmullRom);
  } else {
    scale = 1;
  }
  BgraPicture inverted{invert_gray(cut.pixels), cut.width, cut.height};
  const auto x0 = static_cast<float>(tile.x0), y0 = static_cast<float>(tile.y0);
  const std::size_t first = out.size();
  if (auto read = read_into(engine, cut.view(), language, kTilePlain, scale, x0, y0, v, out); !read) return read;
  if (auto read = read_into(engine, inverted.view(), language, kTileInverted, scale, x0, y0, v, out); !read)
    return read;
  // Starts at `first`, so only this tile's readings are marked, from both passes.
  for (std::size_t i = first; i < out.size(); ++i)
    out[i].at_seam = reaches_seam(out[i].rect, tile, working.width, working.height, v);
  return {};
}

}  // namespace

// A 3000 × 2000 picture gets 4 columns of 750 and 3 rows of 667, widened by an eighth (93 and 83)
// on inner sides: the second column spans 657 to 1593. The overlap lets a word on one tile's seam
// appear whole in the next.
std::vector<TileRect> tile_grid(std::uint32_t width, std::uint32_t height) {
  const auto columns =
      std::max(static_cast<std::uint32_t>(std::ceil(static_cast<float>(width) / kTileSide)), std::uint32_t{2});
  const auto rows =
      std::max(static_cast<std::uint32_t>(std::ceil(static_cast<float>(height) / kTileSide)), std::uint32_t{1});
  const std::uint32_t tw = ceil_div(width, columns), th = ceil_div(height, rows);
  const std::uint32_t ox = tw / 8, oy = th / 8;
  std::vector<TileRect> tiles;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint32_t y0 = r * th > oy ? r * th - oy : 0;
    const std::uint32_t y1 = std::min(height, (r + 1) * th + oy);
    if (y1 <= y0 + kThinnestTile) continue;
    for (std::uint32_t c = 0; c < columns; ++c) {
      const std::uint32_t x0 = c * tw > ox ? c * tw - ox : 0;
      const std::uint32_t x1 = std::min(width, (c + 1) * tw + ox);
      // Drops slivers of 16 pixels or less. A picture 20 wide gives two strips of 11 and so no
      // tiles, leaving only the whole-picture passes.
      if (x1 <= x0 + kThinnestTile) continue;
      tiles.push_back({x0, y0, x1, y1});
    }
  }
  return tiles;
}

// Samples every third pixel and stops as soon as the grey range reaches kInkSpread. Only the
// spread counts, so an evenly dark tile is as empty as an evenly white one.
bool tile_has_ink(const BgraView& tile) {
  const std::size_t count = std::size_t{tile.width} * tile.height;
  int smallest = 255, largest = 0;
  for (std::size_t i = 0; i < count; i += 3) {
    const std::uint8_t* p = tile.pixels + i * 4;
    const int grey = (p[0] + p[1] + p[2]) / 3;
    smallest = std::min(smallest, grey);
    largest = std::max(largest, grey);
    if (largest - smallest >= kInkSpread) return true;
  }
  return false;
}

// Makes readings comparable despite case, spacing and punctuation: "No. 12-A" becomes "no12a".
std::string ocr_match_key(std::string_view text) {
  std::string key;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = text::next_code_point_or_replacement(text, pos);
    if (is_key_char(c)) text::append_utf8(key, lower_case(c));
  }
  return key;
}

// agreement: how many different passes read the same key as `k` (0 for an
// empty key); quality: letters, digits and "#" less twice the stray symbols.
std::pair<int, int> rate_ocr_reading(const std::vector<const Reading*>& group, const Reading& k) {
  const std::string key = ocr_match_key(k.text);
  int agreement = 0;
  if (!key.empty()) {
    // One flag per pass, so two overlapping tiles that read the same word in the same pass count
    // once.
    bool seen[4] = {false, false, false, false};
    for (const Reading* other : group)
      if (other->pass >= 0 && other->pass < 4 && ocr_match_key(other->text) == key) seen[other->pass] = true;
    agreement = static_cast<int>(std::count(std::begin(seen), std::end(seen), true));
  }
  return {agreement, quality_of(k.text)};
}

// A reading joins the first group whose first box it matches. That box stays the reference and is
// never widened, so the order of the readings influences the grouping. The groups point into
// `readings`, while the returned words are copies.
OcrWords merge_readings(const std::vector<Reading>& readings) {
  std::vector<std::vector<const Reading*>> groups;
  for (const Reading& reading : readings) {
    auto joined = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& group) { return same_word(reading.rect, group.front()->rect); });
    if (joined != groups.end()) joined->push_back(&reading);
    else groups.push_back({&reading});
  }
  // (agreement, clear of seams, quality)
  const auto rate = [](const std::vector<const Reading*>& group, const Reading& k) {
    const auto [agreement, quality] = rate_ocr_reading(group, k);
    return std::tuple{agreement, !k.at_seam, quality};
  };
  OcrWords words;
  for (const auto& group : groups) {
    const Reading* best = group.front();
    auto best_rating = rate(group, *best);
    for (const Reading* candidate : group) {
      const auto rating = rate(group, *candidate);
      // Tuples compare from left to right: agreement of 2 beats 1 whatever the quality. On a full
      // tie the earlier reading stays.
      if (rating > best_rating) {
        best = candidate;
        best_rating = rating;
      }
    }
    words.push_back({best->text, best->rect});
  }
  return words;
}

void order_words(OcrWords& words) {
  if (words.size() < 2) return;
  std::vector<float> heights;
  for (const OcrWord& word : words) heights.push_back(word.rect[3]);
  sort_by_f32_key(heights);
  // Rows are 0.6 of the median height, so one huge heading does not stretch them. At a height of
  // 20 the step is 12: centres 108 and 112 both round to row 9, centre 140 to row 12.
  const float step = std::max(heights[heights.size() / 2], 1.0f) * 0.6f;
  const auto row_of = [step](const OcrWord& w) { return std::round((w.rect[1] + w.rect[3] / 2) / step); };
  std::stable_sort(words.begin(), words.end(), [&](const OcrWord& a, const OcrWord& b) {
    const float ra = row_of(a), rb = row_of(b);
    // Rounding each word to a row by itself, and ordering by bit keys, keeps the comparison
    // consistent even for NaN, as the sort requires.
    if (total_order_key(ra) != total_order_key(rb)) return total_less(ra, rb);
    return total_less(a.rect[0], b.rect[0]);
  });
}

std::expected<TiledReading, std::string> TiledReading::plan(const Recogniser& engine, const BgraView& picture,
                                                            const TilingRules& rules) {
  TiledReading reading;
  reading.rules_ = rules;
  reading.limit_ = static_cast<float>(std::clamp(engine.max_side().value_or(kDefaultMaxSide), 1000u, 5000u));
  // Checked before any pixel is read; the cuts and copies below rely on the buffer covering width
  // × height.
  if (!picture_fits_buffer(picture)) return std::unexpected(std::string(kBadPageImage));

  // Only a view is kept, so the caller's pixels must stay alive until the last run.
  reading.picture_ = picture;
  // 6000 × 4000 gives 0.5 and a working copy of 3000 × 2000. Smaller pictures are not enlarged,
  // and the 1 guards against zero sides.
  reading.reduction_ =
      std::min(kWorkingMaxSide / static_cast<float>(std::max({picture.width, picture.height, 1u})), 1.0f);
  const float v = reading.reduction_;
  if (v < 1)
    reading.reduced_ =
        resize_picture(picture, static_cast<std::uint32_t>(static_cast<float>(picture.width) * v),
                       static_cast<std::uint32_t>(static_cast<float>(picture.height) * v), ResizeFilter::Triangle);
  reading.tiles_ = tile_grid(reading.working().width, reading.working().height);
  reading.readings_.resize(reading.steps());
  return reading;
}

// With 12 tiles, steps 0 to 11 read tiles, 12 the whole picture and 13 its inversion. A step
// number beyond the slots throws from at().
std::expected<void, std::string> TiledReading::run(Recogniser& engine, std::size_t step, const LanguageTag& language) {
  std::vector<Reading>& out = readings_.at(step);
  // Lets a step be repeated, for instance after an error halfway, without doubling its readings.
  out.clear();
  if (step < tiles_.size()) return read_tile(engine, working(), tiles_[step], limit_, reduction_, language, out);
  // The whole passes use the input picture, not the reduced one, so their boxes need no mapping.
  if (step == tiles_.size()) return read_into(engine, picture_, language, kWholePlain, 1, 0, 0, 1, out);
  const std::size_t whole_bytes = std::size_t{picture_.width} * picture_.height * 4;
  BgraPicture inverted{invert_gray(std::vector<std::uint8_t>(picture_.pixels, picture_.pixels + whole_bytes)),
                       picture_.width, picture_.height};
  return read_into(engine, inverted.view(), language, kWholeInverted, 1, 0, 0, 1, out);
}

OcrWords TiledReading::finish() const {
  std::vector<Reading> all;
  // Joined in step order, so the order in which the steps were run does not affect the merge.
  for (const auto& step : readings_) all.insert(all.end(), step.begin(), step.end());
  OcrWords words = merge_readings(all);
  rules_.order(words);
  return words;
}

OcrResult ocr_picture(Recogniser& engine, const BgraView& picture, const LanguageTag& language,
                      const TilingRules& rules) {
  auto reading = TiledReading::plan(engine, picture, rules);
  if (!reading) return std::unexpected(reading.error());
  // The first failing step ends the run with its error, and readings gathered so far are
  // discarded.
  for (std::size_t step = 0; step < reading->steps(); ++step)
    if (auto read = reading->run(engine, step, language); !read) return std::unexpected(read.error());
  return reading->finish();
}

}  // namespace velmo::ocr
