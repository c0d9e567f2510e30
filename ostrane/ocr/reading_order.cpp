/*
 * Puts recognised words into reading order in place: sort by left edge, deal the words into lines,
 * sort the lines by mean centre, then write them back. Dealing relies on the first sort, since it
 * compares a word only with the one placed last in each line.
 */
#include "ostrane/ocr/reading_order.h"

#include <algorithm>

#include "velmo/ocr/float_order.h"

namespace ostrane::ocr {
namespace {

using velmo::ocr::OcrWord;
using velmo::ocr::total_less;

constexpr float kSameLine = 0.5f;

float height_overlap(const OcrWord& word, const OcrWord& last) {
  const float y = word.rect[1], h = word.rect[3], ly = last.rect[1], lh = last.rect[3];
  // Tops 0 and 14 with heights 20 and 12 share 20 - 14 = 6, and 6 / 12 = 0.5 joins. The 0.01 floor
  // keeps words of no height from dividing by zero.
  const float shared = std::max(std::min(y + h, ly + lh) - std::max(y, ly), 0.0f);
  return shared / std::max(std::min(h, lh), 0.01f);
}

float mean_centre(const OcrWords& line) {
  float sum = 0;
  for (const OcrWord& word : line) sum += word.rect[1] + word.rect[3] / 2;
  return sum / static_cast<float>(line.size());
}

}  // namespace

void order_in_lines(OcrWords& words) {
  std::stable_sort(words.begin(), words.end(),
                   [](const OcrWord& a, const OcrWord& b) { return total_less(a.rect[0], b.rect[0]); });
  std::vector<OcrWords> lines;
  for (OcrWord& word : words) {
    OcrWords* best = nullptr;
    float best_overlap = 0;
    for (OcrWords& line : lines) {
      const float overlap = height_overlap(word, line.back());
      // Strictly greater, so on a tie the earliest line keeps the word.
      if (overlap >= kSameLine && (!best || overlap > best_overlap)) {
        best = &line;
        best_overlap = overlap;
      }
    }
    if (best) best->push_back(std::move(word));
    else lines.push_back({std::move(word)});
  }
  std::vector<float> centres;
  for (const OcrWords& line : lines) centres.push_back(mean_centre(line));
  std::vector<std::size_t> order(lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Indices are sorted rather than the lines, so centres[i] keeps matching lines[i].
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return total_less(centres[a], centres[b]); });
  words.clear();
  for (std::size_t i : order)
    for (OcrWord& word : lines[i]) words.push_back(std::move(word));
}

}  // namespace ostrane::ocr
