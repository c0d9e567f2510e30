/*
 * Turns a line from reading order into drawing order with FriBidi, and places carets on the
 * result. Types, embedding levels and joining forms are worked out first, and the letters are
 * shaped while still in reading order. Only then is the line reordered, with a record of the glyph
 * each character ended up in. The caret code needs that record and the glyph edges, not the text.
 */
#include "velmo/text/visual_order.h"

#include <fribidi.h>

#include <algorithm>

namespace velmo::text {
namespace {

// Shaping and reordering share these flags; the Arabic ones turn on presentation forms and the
// lam-alef ligatures.
constexpr FriBidiFlags kShaping = FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC;

// Maps each character to the glyph at its own index. Also the way out when FriBidi reports
// failure.
VisualLine as_it_is(std::u32string_view line) {
  VisualLine out{std::u32string(line), {}, std::vector<bool>(line.size(), false)};
  for (std::size_t i = 0; i < line.size(); ++i) out.glyph_of.push_back(i);
  return out;
}

}  // namespace

bool is_right_to_left(char32_t c) { return FRIBIDI_IS_RTL(fribidi_get_bidi_type(static_cast<FriBidiChar>(c))); }

bool has_right_to_left(std::u32string_view line) { return std::any_of(line.begin(), line.end(), is_right_to_left); }

bool reads_right_to_left(std::u32string_view text) {
  std::vector<FriBidiCharType> types;
  for (char32_t c : text) types.push_back(fribidi_get_bidi_type(static_cast<FriBidiChar>(c)));
  // Text with no strong direction, such as digits and commas, gives a neutral result and so counts
  // as not right to left.
  return fribidi_get_par_direction(types.data(), static_cast<FriBidiStrIndex>(types.size())) == FRIBIDI_PAR_RTL;
}

VisualLine visual_line(std::u32string_view line) {
  if (!has_right_to_left(line)) return as_it_is(line);
  const auto n = static_cast<FriBidiStrIndex>(line.size());
  std::vector<FriBidiChar> chars(line.begin(), line.end());
  std::vector<FriBidiCharType> types(line.size());
  std::vector<FriBidiBracketType> brackets(line.size());
  std::vector<FriBidiLevel> levels(line.size());
  fribidi_get_bidi_types(chars.data(), n, types.data());
  fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
  // Neutral on input, so the line's own first strong character decides. FriBidi writes the
  // resolved direction back, and the reordering below uses it.
  FriBidiParType base = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0)
    return as_it_is(line);
  std::vector<FriBidiArabicProp> joining(line.size());
  fribidi_get_joining_types(chars.data(), n, joining.data());
  fribidi_join_arabic(types.data(), n, levels.data(), joining.data());
  fribidi_shape(kShaping, levels.data(), n, joining.data(), chars.data());

  VisualLine out;
  for (FriBidiLevel level : levels) out.right_to_left.push_back(FRIBIDI_LEVEL_IS_RTL(level));
  std::vector<FriBidiStrIndex> logical_at(line.size());
  // Has to start as 0, 1, 2 and so on: FriBidi moves these entries along with the characters, so
  // that logical_at[v] then tells which character is drawn at place v.
  for (FriBidiStrIndex i = 0; i < n; ++i) logical_at[static_cast<std::size_t>(i)] = i;
  if (fribidi_reorder_line(kShaping, types.data(), n, 0, base, levels.data(), chars.data(), logical_at.data()) == 0)
    return as_it_is(line);
  // Shaping leaves a filler where a ligature took in two letters; the filler
  // is not drawn, and its letter belongs to the ligature's glyph.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  out.glyph_of.assign(line.size(), kNone);
  for (std::size_t v = 0; v < line.size(); ++v) {
    if (chars[v] == FRIBIDI_CHAR_FILL) continue;
    // The glyph index is the count so far, not v, because skipped fillers make the two drift
    // apart.
    out.glyph_of[static_cast<std::size_t>(logical_at[v])] = out.glyphs.size();
    out.glyphs.push_back(static_cast<char32_t>(chars[v]));
  }
  // Runs backwards so that the next character's glyph is already known. In lam-alef the lam is the
  // filler: alef has glyph 0, and lam takes 0 from it.
  for (std::size_t i = line.size(); i-- > 0;)
    if (out.glyph_of[i] == kNone) out.glyph_of[i] = i + 1 < line.size() ? out.glyph_of[i + 1] : 0;
  return out;
}

// Gives one stop more than there are characters, or none when there are no edges.
std::vector<float> caret_stops(const VisualLine& line, const std::vector<float>& edges) {
  const std::size_t n = line.glyph_of.size();
  std::vector<float> stops;
  if (edges.empty()) return stops;
  // Both edge lookups are clamped to the last edge, so a short list of edges is not read past its
  // end.
  const auto left = [&](std::size_t g) { return edges[std::min(g, edges.size() - 1)]; };
  const auto right = [&](std::size_t g) { return edges[std::min(g + 1, edges.size() - 1)]; };
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t g = line.glyph_of[i];
    if (i > 0 && line.glyph_of[i - 1] == g) stops.push_back((left(g) + right(g)) * 0.5f);
    else stops.push_back(line.right_to_left[i] ? right(g) : left(g));
  }
  if (n == 0) stops.push_back(edges.front());
  else stops.push_back(line.right_to_left[n - 1] ? left(line.glyph_of[n - 1]) : right(line.glyph_of[n - 1]));
  return stops;
}

}  // namespace velmo::text
