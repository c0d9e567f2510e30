/*
 * Turns per-page label texts into compact ranges, and ranges back into texts or a PDF number tree.
 * page_label_ranges walks the pages in order and opens a new range whenever the last one does not
 * already predict the page's text. It tests that with label_of, which page_label_text also uses,
 * so a text that joined a range reads back the same. page_labels_dict sorts what it is given, but
 * page_label_text takes ranges in any order.
 */
#include "velmo/markup/write/page_labels.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace velmo::markup {

namespace {

std::string roman(std::uint64_t d) {
  static constexpr std::array<std::pair<std::uint64_t, std::string_view>, 13> parts{{
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}}};
  std::string out;
  for (const auto& [value, text] : parts) {
    while (d >= value) {
      out += text;
      d -= value;
    }
  }
  return out;
}

// The letter repeats once more for each full 26: 27 gives e = 26 and so "aa", 53 gives "aaa". Zero
// is treated as 1, because d - 1 would wrap.
std::string letters(std::uint64_t d) {
  const std::uint64_t e = d == 0 ? 0 : d - 1;
  return std::string(static_cast<std::size_t>(e / 26 + 1), static_cast<char>('a' + e % 26));
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string numeral(std::string_view style, std::uint64_t d) {
  if (style == "D") return std::to_string(d);
  if (style == "r") return roman(d);
  if (style == "R") return upper(roman(d));
  if (style == "a") return letters(d);
  if (style == "A") return upper(letters(d));
  return {};
}

// Needs page >= r.start. The sum is done in 64 bits, so a large first number cannot wrap.
std::string label_of(const LabelRange& r, std::uint32_t page) {
  return r.prefix + numeral(r.style, std::uint64_t{page} - r.start + r.first);
}

LabelRange range_starting(std::uint32_t start, const std::string& label) {
  std::size_t digits = 0;
  while (digits < label.size()) {
    const unsigned char c = static_cast<unsigned char>(label[label.size() - 1 - digits]);
    if (c < '0' || c > '9') break;
    ++digits;
  }
  const std::string_view run = std::string_view(label).substr(label.size() - digits);
  // Nine digits always fit 32 bits. A leading zero would be lost in the number, so "Sheet 007"
  // stays whole as a prefix without a style.
  if (digits >= 1 && digits <= 9 && run.front() != '0')
    return LabelRange{start, "D", label.substr(0, label.size() - digits),
                      static_cast<std::uint32_t>(std::stoul(std::string(run)))};
  return LabelRange{start, "", label, 1};
}

}  // namespace

std::vector<LabelRange> page_label_ranges(const std::vector<std::optional<std::string>>& labels) {
  std::vector<LabelRange> ranges;
  for (std::uint32_t n = 0; n < labels.size(); ++n) {
    const std::string label = labels[n].value_or(std::to_string(n + 1));
    if (!ranges.empty() && ranges.back().style == "D" && label_of(ranges.back(), n) == label) continue;
    ranges.push_back(range_starting(n, label));
  }
  return ranges;
}

PdfDict page_labels_dict(std::vector<LabelRange> ranges) {
  // Stable, so that of ranges with equal starts the first one given survives unique.
  std::ranges::stable_sort(ranges, {}, &LabelRange::start);
  const auto dup = std::ranges::unique(ranges, {}, &LabelRange::start);
  ranges.erase(dup.begin(), dup.end());
  PdfArray nums;
  for (const LabelRange& r : ranges) {
    nums.push_back(static_cast<std::int64_t>(r.start));
    PdfDict entry;
    if (!r.style.empty()) entry.set("S", pdf_name(r.style));
    if (!r.prefix.empty()) entry.set("P", pdf_text_string(r.prefix));
    if (r.first != 1) entry.set("St", static_cast<std::int64_t>(r.first));
    nums.push_back(std::move(entry));
  }
  PdfDict out;
  out.set("Nums", std::move(nums));
  return out;
}

std::optional<std::string> page_label_text(const std::vector<LabelRange>& ranges, std::uint32_t page) {
  const LabelRange* best = nullptr;
  for (const LabelRange& r : ranges)
    if (r.start <= page && (!best || r.start >= best->start)) best = &r;
  if (!best) return std::nullopt;
  return label_of(*best, page);
}

}  // namespace velmo::markup
