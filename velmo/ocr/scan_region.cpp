/*
 * Reads the text inside a box on a page picture and works out the colours of its lettering and
 * background. A band of the picture around the box goes to the engine, and the words found are
 * converted from band pixels to page points, grouped into lines and trimmed to the box. The
 * finished lines then decide which pixels count as lettering, so colours are measured last. Boxes
 * named `area` and `rect` are in points once the words are converted, `PixelBox` is in picture
 * pixels, and the page's scale links the two.
 */
#include "velmo/ocr/scan_region.h"

#include <algorithm>
#include <cmath>

#include "velmo/ocr/float_order.h"
#include "velmo/ocr/ocr_picture.h"
#include "velmo/ocr/picture_ops.h"
#include "velmo/text/utf8.h"

namespace velmo::ocr {
namespace {

// Lines are read from a band this many points above and below the box.
constexpr float kBandMargin = 24;
// After clamping to the picture, a box must be more than this many pixels wide and high.
constexpr std::uint32_t kLeastOverlap = 4;

// The negated test sends NaN to 0 along with negative values, and large values are caught before
// the cast, which would be undefined for them. With a limit of 2550, -3 gives 0 and 3000 gives
// 2550.
std::uint32_t pixel_at(float value, std::uint32_t limit) {
  const float rounded = std::round(value);
  if (!(rounded > 0)) return 0;
  return rounded >= static_cast<float>(limit) ? limit : static_cast<std::uint32_t>(rounded);
}

bool blank(std::string_view text) { return text::trim_unicode_white_space(text).empty(); }

float centre_y(const OcrWord& w) { return w.rect[1] + w.rect[3] / 2; }

// The words are pointers into the caller's list, which must stay unchanged while groups exist.
// `top` and `bottom` span all the words joined so far.
struct Group {
  std::vector<const OcrWord*> words;
  float top = 0, bottom = 0;
};

// Needs at least one word, since the first one supplies the starting edges.
ViewRect bounds_of(const std::vector<const OcrWord*>& words) {
  float left = words.front()->rect[0], top = words.front()->rect[1];
  float right = left + words.front()->rect[2], bottom = top + words.front()->rect[3];
  for (const OcrWord* w : words) {
    left = std::min(left, w->rect[0]);
    top = std::min(top, w->rect[1]);
    right = std::max(right, w->rect[0] + w->rect[2]);
    bottom = std::max(bottom, w->rect[1] + w->rect[3]);
  }
  return {left, top, right - left, bottom - top};
}

// Half-open: `x1` and `y1` are the first column and row outside.
struct PixelBox {
  std::uint32_t x0, y0, x1, y1;
};

// The pixels of the lettering: every word that lies in a line marks its box.
std::vector<bool> lettering_mask(const OcrWords& words, const std::vector<ScanLine>& lines, float s,
                                 const PixelBox& box) {
  const std::uint32_t w = box.x1 - box.x0, h = box.y1 - box.y0;
  std::vector<bool> mask(std::size_t{w} * h, false);
  const auto to_pixels = [](double v) { return v > 0 ? v : 0.0; };
  for (const OcrWord& word : words) {
    const float cy = centre_y(word);
    // A word belongs to a line when its centre height falls within the line and its sides do too.
    // The half point of slack absorbs float error, as a line's right edge is rebuilt from its left
    // edge and width.
    const bool in_line = std::any_of(lines.begin(), lines.end(), [&](const ScanLine& line) {
      return line.rect[1] <= cy && cy <= line.rect[1] + line.rect[3] && word.rect[0] >= line.rect[0] - 0.5f &&
             word.rect[0] + word.rect[2] <= line.rect[0] + line.rect[2] + 0.5f;
    });
    if (!in_line) continue;
    // Positions round down and sizes round up, so thin strokes at the edges stay covered. At a
    // scale of 2, a word at 10.3 with width 5.2 marks columns 20 to 30.
    const double left = to_pixels(std::trunc(double{word.rect[0] * s}));
    const double top = to_pixels(std::trunc(double{word.rect[1] * s}));
    const double right = left + to_pixels(std::ceil(double{word.rect[2] * s}));
    const double bottom = top + to_pixels(std::ceil(double{word.rect[3] * s}));
    // Clamping to the box keeps the mask index below in range, as the mask covers only the box and
    // starts at its corner.
    const auto cx0 = static_cast<std::uint32_t>(std::clamp(left, double{box.x0}, double{box.x1}));
    const auto cx1 = static_cast<std::uint32_t>(std::clamp(right, double{box.x0}, double{box.x1}));
    const auto cy0 = static_cast<std::uint32_t>(std::clamp(top, double{box.y0}, double{box.y1}));
    const auto cy1 = static_cast<std::uint32_t>(std::clamp(bottom, double{box.y0}, double{box.y1}));
    for (std::uint32_t y = cy0; y < cy1; ++y)
      for (std::uint32_t x = cx0; x < cx1; ++x) mask[std::size_t{y - box.y0} * w + (x - box.x0)] = true;
  }
  return mask;
}

struct Bin {
  std::uint64_t r = 0, g = 0, b = 0, count = 0;
};

// A thousand times the grey value, from 0 to 255000, so that it stays in whole numbers.
int brightness(const Rgb& c) { return 299 * c[0] + 587 * c[1] + 114 * c[2]; }

// Paper is the average colour of the fullest brightness bin among the pixels outside the
// lettering. Ink is the average of the lettering pixels that differ most from that paper, so paper
// has to be settled first.
void measure_colours(const BgraView& picture, const PixelBox& box, const std::vector<bool>& lettering, ScanText& out) {
  std::vector<Rgb> ink;
  Bin bins[16];
  const std::uint32_t w = box.x1 - box.x0;
  for (std::uint32_t y = box.y0; y < box.y1; ++y) {
    for (std::uint32_t x = box.x0; x < box.x1; ++x) {
      const std::uint8_t* p = picture.pixels + (std::size_t{y} * picture.width + x) * 4;
      const Rgb colour{p[2], p[1], p[0]};
      if (lettering[std::size_t{y - box.y0} * w + (x - box.x0)]) {
        ink.push_back(colour);
        continue;
      }
      // The brightest value, 255000, lands in bin 15, so 16 bins are enough.
      Bin& bin = bins[brightness(colour) / 16000];
      bin.r += colour[0];
      bin.g += colour[1];
      bin.b += colour[2];
      ++bin.count;
    }
  }
  const Bin* paper_bin = nullptr;
  // On a tie the later bin wins, which is the brighter one.
  for (const Bin& bin : bins)
    if (bin.count > 0 && (!paper_bin || bin.count >= paper_bin->count)) paper_bin = &bin;
  if (paper_bin)
    out.paper = {static_cast<std::uint8_t>(paper_bin->r / paper_bin->count),
                 static_cast<std::uint8_t>(paper_bin->g / paper_bin->count),
                 static_cast<std::uint8_t>(paper_bin->b / paper_bin->count)};
  else
    out.paper = {255, 255, 255};

  if (ink.empty()) {
    // With no lettering to measure, ink is chosen to contrast with the paper: a paper of grey 128
    // scores 128000 and gets white, while grey 129 scores 129000 and gets black.
    out.ink = brightness(out.paper) < 129000 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    return;
  }
  const auto distance = [&](const Rgb& c) {
    int d = 0;
    for (int i = 0; i < 3; ++i) d += (c[i] - out.paper[i]) * (c[i] - out.paper[i]);
    return d;
  };
  std::stable_sort(ink.begin(), ink.end(), [&](const Rgb& a, const Rgb& b) { return distance(a) > distance(b); });
  // Word boxes also contain background and blended edges, so only the sixth farthest from the
  // paper is averaged. That is 100 of 600 pixels, and still one pixel when there are fewer than
  // six.
  const std::size_t n = std::max<std::size_t>(ink.size() / 6, 1);
  std::uint64_t sums[3] = {0, 0, 0};
  for (std::size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) sums[c] += ink[i][c];
  for (int c = 0; c < 3; ++c) out.ink[c] = static_cast<std::uint8_t>(sums[c] / n);
}

}  // namespace

// The finiteness test comes first because an infinite width would pass the size comparison.
bool scan_box_big_enough(const ViewRect& area) {
  return std::all_of(area.begin(), area.end(), [](float v) { return std::isfinite(v); }) && area[2] >= 8 &&
         area[3] >= 6;
}

// Words are taken from top to bottom by centre, and each joins the first group whose span holds
// its centre. A word spanning 100 to 110 is joined by one from 103 to 113, centre 108, and the
// span grows to 113. One from 112 to 122 has its centre at 117 and starts a new group.
std::vector<ScanLine> group_words_to_lines(const OcrWords& words, const ViewRect& area) {
  std::vector<const OcrWord*> candidates;
  for (const OcrWord& w : words)
    if (!blank(w.text) && w.rect[2] > 0 && w.rect[3] > 0) candidates.push_back(&w);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const OcrWord* a, const OcrWord* b) { return total_less(centre_y(*a), centre_y(*b)); });

  std::vector<Group> groups;
  for (const OcrWord* word : candidates) {
    const float cy = centre_y(*word);
    auto joined = std::find_if(groups.begin(), groups.end(), [cy](const Group& g) { return g.top < cy && cy < g.bottom; });
    if (joined == groups.end()) {
      groups.push_back({{word}, word->rect[1], word->rect[1] + word->rect[3]});
      continue;
    }
    joined->words.push_back(word);
    joined->top = std::min(joined->top, word->rect[1]);
    joined->bottom = std::max(joined->bottom, word->rect[1] + word->rect[3]);
  }
  // Joining followed centre height, so the words of a group still have to be put in reading order
  // from left to right.
  for (Group& g : groups)
    std::stable_sort(g.words.begin(), g.words.end(),
                     [](const OcrWord* a, const OcrWord* b) { return total_less(a->rect[0], b->rect[0]); });
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return total_less(a.top, b.top); });

  std::vector<ScanLine> lines;
  for (const Group& g : groups) {
    const ViewRect bounds = bounds_of(g.words);
    // The height test uses the whole group, including words beside the box, so a line is judged
    // before its words are trimmed.
    const float middle = bounds[1] + bounds[3] / 2;
    if (!(area[1] <= middle && middle <= area[1] + area[3])) continue;
    std::vector<const OcrWord*> kept;
    for (const OcrWord* w : g.words)
      if (w->rect[0] < area[0] + area[2] && area[0] < w->rect[0] + w->rect[2]) kept.push_back(w);
    if (kept.empty()) continue;
    ScanLine line;
    for (const OcrWord* w : kept) {
      if (!line.text.empty()) line.text += ' ';
      line.text += text::trim_unicode_white_space(w->text);
    }
    line.rect = bounds_of(kept);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::expected<ScanText, std::string> scan_region_task(Recogniser& engine, const OcrPagePicture& page,
                                                      const LanguageTag& language, const ViewRect& area,
                                                      std::uint32_t uid, const ScanRules& rules) {
  const BgraView picture = page.picture.view();
  const float s = page.scale;
  const std::uint32_t W = picture.width, H = picture.height;
  // Each edge is clamped to the picture, so a box lying wholly off the page collapses to zero
  // width or height and fails the test below.
  const PixelBox box{pixel_at(area[0] * s, W), pixel_at(area[1] * s, H), pixel_at((area[0] + area[2]) * s, W),
                     pixel_at((area[1] + area[3]) * s, H)};
  if (!(box.x1 > box.x0 + kLeastOverlap && box.y1 > box.y0 + kLeastOverlap))
    return std::unexpected(std::string(rules.box_outside));
  // The band takes the picture's full width and 24 points extra above and below, about 100 pixels
  // at 300 dpi, so words crossing the box's edge reach the engine uncut.
  const std::uint32_t top = pixel_at((area[1] - kBandMargin) * s, H);
  const std::uint32_t bottom = pixel_at((area[1] + area[3] + kBandMargin) * s, H);
  // This has to come before the cut, which copies rows without checking them against the buffer.
  if (!picture_fits_buffer(picture)) return std::unexpected(std::string(kBadPageImage));

  const BgraPicture band = cut_picture(picture, 0, top, W, std::max(top, bottom));
  auto read = engine.recognise(band.view(), language);
  if (!read) return std::unexpected(read.error());
  // Also true for an empty list, so finding nothing and finding only blanks both lead to the
  // second attempt with the tiling rules.
  if (std::all_of(read->begin(), read->end(), [](const OcrWord& w) { return blank(w.text); })) {
    read = ocr_picture(engine, band.view(), language, rules.tiling);
    if (!read) return std::unexpected(read.error());
  }

  OcrWords words;
  for (OcrWord& w : *read) {
    if (blank(w.text)) continue;
    const auto& r = w.rect;
    // The band starts at column 0 but at row `top`, so only the vertical position is shifted
    // before dividing. At scale 4 with `top` 400, a pixel box of 80, 20, 40, 12 becomes 20, 105,
    // 10, 3 in points.
    words.push_back({std::move(w.text), {r[0] / s, (r[1] + static_cast<float>(top)) / s, r[2] / s, r[3] / s}});
  }

  ScanText out;
  out.uid = uid;
  out.area = area;
  out.lines = group_words_to_lines(words, area);
  // Colours come from the full picture, not the band, because `box` counts rows from the top of
  // the page.
  measure_colours(picture, box, lettering_mask(words, out.lines, s, box), out);
  return out;
}

}  // namespace velmo::ocr
