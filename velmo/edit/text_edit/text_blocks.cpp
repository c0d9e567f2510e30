/*
 * Rebuilds lines and blocks from the separate text objects of a PDF page, judging by position,
 * size and font, and reports the blocks as JSON. Text objects become runs, runs join into lines,
 * and lines stack into blocks. Positions are turned into a frame where s follows the reading
 * direction and u points up from the baseline, so the same comparisons serve four directions;
 * page_point_of turns them back. group_text_runs drives the steps in a fixed order: lines are
 * spelled and sorted before limits are measured and blocks joined. Lines refer to runs by index,
 * so the run list must keep its order.
 */
#include "velmo/edit/text_edit/text_blocks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "velmo/ocr/float_order.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/json_float.h"
#include "velmo/text/utf8.h"
#include "velmo/text/visual_order.h"

namespace velmo::text_edit {
namespace {

using ocr::total_less;
using ocr::total_order_key;

// Positions are still in page coordinates here; run_of turns them into the frame of the run's
// direction.
struct PageChar {
  char32_t code;
  float x, y;              // origin
  FS_RECTF loose{};        // left, top, right, bottom
};

// Leaves out the surrogates and values past the end of Unicode, so a code that passes can be held
// as char32_t and written as UTF-8.
bool is_scalar_value(unsigned code) { return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF); }

// Total-order comparison of two floats: -1, 0 or 1.
int compare_total(float a, float b) {
  const auto ka = total_order_key(a), kb = total_order_key(b);
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// dir ascending, baseline descending, start ascending.
template <class Item>
bool reading_order_less(const Item& a, const Item& b) {
  // Used for runs and for lines alike. Baselines are measured upwards, so descending order puts
  // the top line first, which join_blocks relies on.
  if (a.dir != b.dir) return a.dir < b.dir;
  if (int c = compare_total(a.baseline, b.baseline); c != 0) return c > 0;
  return total_less(a.start, b.start);
}

// Walks the text page once and files its characters under their page object, keeping PDFium's
// order within an object. If the text page cannot be loaded the map is empty, and the page then
// has no runs.
std::unordered_map<FPDF_PAGEOBJECT, std::vector<PageChar>> chars_by_object(const pdfium::Pdfium& pdf,
                                                                          FPDF_PAGE page) {
  std::unordered_map<FPDF_PAGEOBJECT, std::vector<PageChar>> out;
  auto text_page = pdfium::load_text_page(pdf, page);
  if (!text_page) return out;
  const int count = pdf->FPDFText_CountChars(text_page->get());
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = pdf->FPDFText_GetTextObject(text_page->get(), i);
    const unsigned code = pdf->FPDFText_GetUnicode(text_page->get(), i);
    // A character without an object cannot belong to a run. Line breaks are dropped because lines
    // are worked out afresh from positions.
    if (!object || !is_scalar_value(code) || code == 0 || code == 0x0A || code == 0x0D) continue;
    double x = 0, y = 0;
    if (!pdf->FPDFText_GetCharOrigin(text_page->get(), i, &x, &y)) x = y = 0;
    FS_RECTF loose{0, 0, 0, 0};
    if (!pdf->FPDFText_GetLooseCharBox(text_page->get(), i, &loose)) loose = {0, 0, 0, 0};
    out[object].push_back({static_cast<char32_t>(code), static_cast<float>(x), static_cast<float>(y), loose});
  }
  return out;
}

// The edge of the box that lies furthest along the reading direction. Direction 2 runs leftwards:
// with left 100 and right 110 the result is max(-100, -110) = -100, the left edge. Taking the
// larger of both sides also copes with a box whose edges are swapped.
float far_edge(std::uint8_t dir, const FS_RECTF& r) {
  switch (dir) {
    case 0: return std::max(r.left, r.right);
    case 1: return std::max(r.top, r.bottom);
    case 2: return std::max(-r.left, -r.right);
    default: return std::max(-r.top, -r.bottom);
  }
}

bool all_white(const std::vector<PageChar>& chars) {
  return std::all_of(chars.begin(), chars.end(), [](const PageChar& c) { return text::is_unicode_white_space(c.code); });
}

bool upright(const FS_MATRIX& m) {
  return std::fabs(m.b) <= 0.001f && std::fabs(m.c) <= 0.001f && m.a > 0 && m.d > 0;
}

// Makes a run from one page object, or nothing when it is not text, is invisible, slanted or
// mirrored, or has nothing but white space. The object's characters are moved out of the map, so a
// second call for the same object finds none.
std::optional<TextRun> run_of(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object, std::uint32_t index,
                              std::unordered_map<FPDF_PAGEOBJECT, std::vector<PageChar>>& chars,
                              TextDirections directions) {
  if (pdf->FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_TEXT) return std::nullopt;
  if (pdf->FPDFTextObj_GetTextRenderMode(object) == FPDF_TEXTRENDERMODE_INVISIBLE) return std::nullopt;
  FS_MATRIX m{1, 0, 0, 1, 0, 0};
  if (!pdf->FPDFPageObj_GetMatrix(object, &m)) m = {1, 0, 0, 1, 0, 0};
  if (directions == TextDirections::upright_only && !upright(m)) return std::nullopt;
  // The larger of a and b tells which axis the text follows, and its sign which way. A quarter
  // turn such as {0, 12, -12, 0} has b > 0 and gives direction 1, up the page.
  const std::uint8_t dir = std::fabs(m.a) >= std::fabs(m.b) ? (m.a > 0 ? 0 : 2) : (m.b > 0 ? 1 : 3);
  float p, q, r, t;
  // Turns the matrix back to upright: p is the scale along the line, r the scale across it, and q
  // and t are what is left off the axes. For {0, 12, -12, 0} that gives p = 12, r = 12 and q = t =
  // 0.
  switch (dir) {
    case 0: p = m.a, q = m.b, r = m.d, t = m.c; break;
    case 1: p = m.b, q = -m.a, r = -m.c, t = m.d; break;
    case 2: p = -m.a, q = -m.b, r = -m.d, t = -m.c; break;
    default: p = -m.b, q = m.a, r = m.c, t = -m.d; break;
  }
  // The off-axis parts may be a thousandth of the scale, with a floor so that a tiny scale does
  // not make the limit zero. Requiring p and r above 0 turns away mirrored text, and a NaN fails
  // these comparisons too.
  const bool straight = std::fabs(q) <= 0.001f * std::max(std::fabs(p), 0.001f) &&
                        std::fabs(t) <= 0.001f * std::max(std::fabs(r), 0.001f) && p > 0 && r > 0;
  if (!straight) return std::nullopt;
  auto found = chars.find(object);
  if (found == chars.end()) return std::nullopt;
  std::vector<PageChar> own = std::move(found->second);
  chars.erase(found);
  if (own.empty() || all_white(own)) return std::nullopt;

  TextRun run;
  run.object = object;
  run.index = index;
  run.font = pdf->FPDFTextObj_GetFont(object);
  run.matrix = {m.a, m.b, m.c, m.d, m.e, m.f};
  run.dir = dir;
  run.start = std::numeric_limits<float>::infinity();
  run.end = -std::numeric_limits<float>::infinity();
  for (const PageChar& c : own) {
    float start = along_of(dir, c.x, c.y);
    // A space PDFium made for a gap the file left by positioning stands where
    // the next word starts; the caret before it belongs at the end of the
    // word before, as it is for a space the font draws.
    if (text::is_unicode_white_space(c.code) && !run.chars.empty()) start = std::min(start, run.chars.back().end);
    const float far = far_edge(dir, c.loose);
    // std::max returns its first argument when that is NaN, so a NaN start would pass into the end
    // without this test. The min and max below keep the run's old value in that case.
    const float end = std::isnan(start) ? far : std::max(start, far);
    run.chars.push_back({c.code, start, end});
    run.start = std::min(run.start, start);
    run.end = std::max(run.end, end);
  }
  // The baseline is the text origin's u coordinate, the inverse of page_point_of: in direction 1 a
  // point is {-u, s}, so u is -e.
  const float baselines[] = {m.f, -m.e, -m.f, m.e};
  run.baseline = baselines[dir];
  float font_size = 0;
  if (!pdf->FPDFTextObj_GetFontSize(object, &font_size)) font_size = 0;
  // The font size alone is not the visible size: size 1 under a scale of 12 is 12 units high. A
  // run of size 0 cannot join an existing line, since join_lines would need a gap both above and
  // below 0.
  run.size = r * font_size;
  run.along_scale = p;
  return run;
}

// Sorts indexes instead of the runs, so the numbers stored in a line stay valid for the caller's
// list.
std::vector<TextLine> join_lines(const std::vector<TextRun>& runs) {
  std::vector<std::size_t> order(runs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return reading_order_less(runs[a], runs[b]); });
  std::vector<TextLine> lines;
  for (std::size_t n : order) {
    const TextRun& run = runs[n];
    // Takes the first line that fits. At size 12 the baselines may differ by 3, and the run may
    // start up to 12 before the line's end or 18 after it, both exclusive. Baseline and size stay
    // those of the line's first run, so small differences do not add up along the line.
    auto joined = std::find_if(lines.begin(), lines.end(), [&](const TextLine& line) {
      const float gap = run.start - line.end;
      return line.dir == run.dir && std::fabs(line.baseline - run.baseline) <= 0.25f * run.size &&
             line.font == run.font && std::fabs(line.size - run.size) < 0.3f && -run.size < gap &&
             gap < 1.5f * run.size;
    });
    if (joined != lines.end()) {
      joined->runs.push_back(n);
      joined->end = std::max(joined->end, run.end);
      continue;
    }
    TextLine line;
    line.runs = {n};
    line.font = run.font;
    line.start = run.start;
    line.end = run.end;
    line.baseline = run.baseline;
    line.size = run.size;
    line.dir = run.dir;
    lines.push_back(std::move(line));
  }
  return lines;
}

// The line's runs in reading order: from the left, or from the right where
// the line reads right to left (its first letter that has a direction does).
struct ReadingOrder {
  std::vector<std::size_t> runs;
  bool backwards = false;
};
// Returns a copy of the order and leaves line.runs alone. The letters are gathered across the
// whole line first, because a single run may hold just digits or punctuation and say nothing about
// direction.
ReadingOrder runs_in_reading_order(const TextLine& line, const std::vector<TextRun>& runs) {
  std::u32string letters;
  for (std::size_t n : line.runs)
    for (const RunChar& c : runs[n].chars) letters.push_back(c.code);
  ReadingOrder order{line.runs, text::reads_right_to_left(letters)};
  if (order.backwards)
    std::stable_sort(order.runs.begin(), order.runs.end(),
                     [&](std::size_t a, std::size_t b) { return runs[a].end > runs[b].end; });
  return order;
}

// Fills the line's characters and carets, ending with one caret more than there are characters:
// one before each and one after the last. It expects a line fresh from join_lines, with both lists
// empty and no run without characters.
void spell_line(TextLine& line, const std::vector<TextRun>& runs) {
  const auto [order, backwards] = runs_in_reading_order(line, runs);
  float x = line.start;
  float reach = backwards ? line.end : line.start;  // where the runs spelled so far end, in reading order
  std::optional<float> last_left;  // the left edge of a right-to-left letter that ends the line
  for (std::size_t n : order) {
    const TextRun& run = runs[n];
    // The gap is measured in reading order. At size 10 a gap over 2 gets a space, unless one side
    // already has it: a run ending at 100 and the next starting at 103 gives a space whose caret
    // is at 100.
    const float gap = backwards ? reach - run.end : run.start - reach;
    if (!line.chars.empty() && gap > 0.2f * run.size && line.chars.back() != U' ' && run.chars.front().code != U' ') {
      line.chars.push_back(U' ');
      line.carets.push_back(reach);
    }
    // PDFium's text page gives right-to-left letters in reading order; the
    // caret before one, and before a space that follows one, stands at its
    // right edge.
    for (const RunChar& c : run.chars) {
      const bool white = text::is_unicode_white_space(c.code);
      // A right-to-left letter spanning 50 to 56 gets its caret at 56 and leaves last_left at 50.
      // If it ends the line, 50 becomes the final caret.
      const bool leftward = text::is_right_to_left(c.code) || (white && last_left.has_value());
      line.chars.push_back(white ? U' ' : c.code);
      line.carets.push_back(leftward ? c.end : c.start);
      if (leftward) last_left = c.start;
      else last_left.reset();
    }
    x = run.chars.back().end;
    reach = backwards ? run.start : x;
  }
  // Trailing spaces go, and the line then ends where the first of them began: a space from 80 to
  // 83 leaves x at 80. last_left is cleared because that caret already marks the end of the
  // visible text.
  while (!line.chars.empty() && line.chars.back() == U' ') {
    line.chars.pop_back();
    x = line.carets.back();
    last_left.reset();
    line.carets.pop_back();
  }
  std::size_t leading = 0;
  while (leading < line.chars.size() && line.chars[leading] == U' ') ++leading;
  // Characters and carets are cut by the same count, or the two lists would no longer match.
  line.chars.erase(0, leading);
  line.carets.erase(line.carets.begin(), line.carets.begin() + static_cast<std::ptrdiff_t>(leading));
  line.carets.push_back(last_left.value_or(x));
  line.start = line.carets.front();
  line.end = x;
  // With right-to-left letters the carets do not rise steadily, and the first may be the
  // rightmost. The extremes are taken so that start stays the low end, as the limits and blocks
  // expect.
  if (text::has_right_to_left(line.chars)) {
    line.start = *std::min_element(line.carets.begin(), line.carets.end());
    line.end = *std::max_element(line.carets.begin(), line.carets.end());
  }
}

// Expects left, bottom, right, top, unlike the order in FS_RECTF. Where the direction is reversed
// the sides swap as well as change sign, so the low end still comes first.
std::array<float, 2> along_extent(std::uint8_t dir, const std::array<float, 4>& box) {
  const float left = box[0], bottom = box[1], right = box[2], top = box[3];
  switch (dir) {
    case 0: return {left, right};
    case 1: return {bottom, top};
    case 2: return {-right, -left};
    default: return {-top, -bottom};
  }
}

// How far each line may grow along its direction, in the same order as `lines`. In a box from 0 to
// 612 a line starting at 72 gets the largest margin, 36, and so the limit 576. A neighbour
// starting at 300 lowers that to 294 at size 12, leaving half a size between them.
std::vector<float> line_limits(const std::vector<TextLine>& lines, const std::array<float, 4>& box) {
  std::vector<float> limits;
  for (const TextLine& line : lines) {
    float neighbour = std::numeric_limits<float>::infinity();
    for (const TextLine& other : lines)
      if (&other != &line && other.dir == line.dir && std::fabs(other.baseline - line.baseline) < line.size &&
          other.start > line.end)
        neighbour = std::min(neighbour, other.start - 0.5f * line.size);
    const auto [lo, hi] = along_extent(line.dir, box);
    const float margin = std::clamp(line.start - lo, 18.0f, 36.0f);
    limits.push_back(std::min(neighbour, hi - margin));
  }
  return limits;
}

// The alignment of `line` under the block's first line, or none.
std::optional<std::uint8_t> alignment_under(const TextLine& first, const TextLine& line) {
  // The codes are 0 for equal starts, 1 for equal centres and 2 for equal ends, tried in that
  // order, so a line of the same width and place counts as 0. Sums within 4 mean centres within 2:
  // 100 to 200 over 120 to 180 gives 300 and 300, hence 1.
  if (std::fabs(first.start - line.start) <= 2) return 0;
  if (std::fabs((first.start + first.end) - (line.start + line.end)) <= 4) return 1;
  if (std::fabs(first.end - line.end) <= 2) return 2;
  return std::nullopt;
}

bool joins_block(TextBlock& block, const TextLine& line) {
  const TextLine& last = block.lines.back();
  if (last.dir != line.dir || last.font != line.font) return false;
  const float d = last.baseline - line.baseline;
  // The line must lie below the last one, by 8 to 18 at size 10. The negated form also refuses a
  // NaN distance.
  if (!(d >= 0.8f * line.size && d <= 1.8f * line.size) || !(std::fabs(last.size - line.size) < 0.3f)) return false;
  const auto align = alignment_under(block.lines.front(), line);
  if (!align) return false;
  // The second line settles the block's alignment and spacing, and later lines are held to them.
  // Writing to the block inside a search is sound because returning true ends the search in
  // join_blocks, and that block takes the line.
  if (block.lines.size() == 1) {
    block.align = *align;
    block.spacing = d;
    return true;
  }
  return std::fabs(d - block.spacing) <= 1 && *align == block.align;
}

// `lines` must be in reading order, since a line is compared only with the latest line of a block,
// and `limits` must match it index by index.
std::vector<TextBlock> join_blocks(std::vector<TextLine> lines, const std::vector<TextRun>& runs,
                                   const std::vector<float>& limits) {
  std::vector<TextBlock> blocks;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextLine& line = lines[i];
    auto joined = std::find_if(blocks.begin(), blocks.end(), [&](TextBlock& b) { return joins_block(b, line); });
    if (joined != blocks.end()) {
      joined->lines.push_back(std::move(line));
      continue;
    }
    TextBlock block;
    const TextRun& first_run = runs[line.runs.front()];
    block.matrix = first_run.matrix;
    block.along_scale = first_run.along_scale;
    // A provisional spacing for a block of one line; joins_block replaces it with the measured
    // distance when a second line arrives.
    block.spacing = 1.2f * line.size;
    block.dir = line.dir;
    block.first_limit = limits[i];
    block.lines.push_back(std::move(line));
    blocks.push_back(std::move(block));
  }
  for (TextBlock& block : blocks) {
    for (const TextLine& line : block.lines)
      for (std::size_t n : line.runs) block.objects.emplace_back(runs[n].index, runs[n].object);
    // Lines were gathered by position, so the objects are put back into the order they have on the
    // page.
    std::stable_sort(block.objects.begin(), block.objects.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
    for (const TextLine& line : block.lines) {
      lo = std::min(lo, line.start);
      hi = std::max(hi, line.end);
    }
    // Several lines show the block's width themselves. A single line may grow to its limit: from
    // 72 with a limit of 576 the width is 504. If the text already reaches past the limit, its own
    // length is used instead.
    block.width = block.lines.size() > 1 ? hi - lo
                                         : std::max(block.lines[0].end - block.lines[0].start,
                                                    block.first_limit - block.lines[0].start);
  }
  return blocks;
}

// The order is a, b, c, d, e, f as in a PDF matrix; view_rect_of_block depends on it.
Matrix6 matrix_of(const pdf::PageViewTransform& t) {
  return {t.x_axis[0], t.x_axis[1], t.y_axis[0], t.y_axis[1], t.origin[0], t.origin[1]};
}

// The uid is looked up in the current page list each time, because PDFium needs the page's
// position.
std::expected<int, std::string> index_of_uid(const pdf::EngineDoc& doc, std::uint32_t uid) {
  for (std::size_t i = 0; i < doc.pages.size(); ++i)
    if (doc.pages[i].uid == uid) return static_cast<int>(i);
  return std::unexpected(std::string(pdf::kPageNotFound));
}

// The crop box is used when PDFium gives one, and the media box only as a fallback.
std::expected<std::array<float, 4>, std::string> visible_box(const pdfium::Pdfium& pdf, FPDF_PAGE page) {
  float l = 0, b = 0, r = 0, t = 0;
  if (!pdf->FPDFPage_GetCropBox(page, &l, &b, &r, &t) && !pdf->FPDFPage_GetMediaBox(page, &l, &b, &r, &t))
    return std::unexpected(std::string("page has no box"));
  return std::array<float, 4>{l, b, r, t};
}

}  // namespace

// The inverse of along_of for s, with u added. In direction 1, s = 5 and u = -3 give the page
// point (3, 5), and along_of returns 5 again. The mask keeps the direction within 0 to 3.
std::array<float, 2> page_point_of(std::uint8_t dir, float s, float u) {
  switch (dir & 3) {
    case 0: return {s, u};
    case 1: return {-u, s};
    case 2: return {-s, -u};
    default: return {u, -s};
  }
}

float along_of(std::uint8_t dir, float x, float y) {
  switch (dir & 3) {
    case 0: return x;
    case 1: return y;
    case 2: return -x;
    default: return -y;
  }
}

// The returned lines hold indexes into the returned runs, so the two must stay together. The runs
// also hold PDFium object handles, which are of use only while `page` stays open.
GroupedText group_text_runs(const pdfium::Pdfium& pdf, FPDF_PAGE page, const std::array<float, 4>& box,
                            TextDirections directions) {
  auto chars = chars_by_object(pdf, page);
  GroupedText out;
  const int count = pdf->FPDFPage_CountObjects(page);
  for (int j = 0; j < count; ++j) {
    FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page, j);
    if (!object) continue;
    if (auto run = run_of(pdf, object, static_cast<std::uint32_t>(j), chars, directions)) out.runs.push_back(std::move(*run));
  }
  std::vector<TextLine> lines = join_lines(out.runs);
  for (TextLine& line : lines) spell_line(line, out.runs);
  std::erase_if(lines, [](const TextLine& line) { return line.chars.empty(); });
  // Sorted again because spelling can move a line's start, for instance past leading spaces.
  // Limits come after this, since join_blocks pairs them with lines by index.
  std::stable_sort(lines.begin(), lines.end(), reading_order_less<TextLine>);
  const std::vector<float> limits = line_limits(lines, box);
  out.blocks = join_blocks(std::move(lines), out.runs, limits);
  return out;
}

// Takes s and u bounds and returns x, y, width and height in the view. All four corners are mapped
// because the view may turn or flip the page, so no one corner is sure to stay the smallest.
std::array<float, 4> view_rect_of_block(const Matrix6& view, std::uint8_t dir, const std::array<float, 4>& box) {
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (float s : {box[0], box[2]})
    for (float u : {box[1], box[3]}) {
      const auto [px, py] = page_point_of(dir, s, u);
      const float vx = view[0] * px + view[2] * py + view[4];
      const float vy = view[1] * px + view[3] * py + view[5];
      x0 = std::min(x0, vx);
      y0 = std::min(y0, vy);
      x1 = std::max(x1, vx);
      y1 = std::max(y1, vy);
    }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Needs at least one line. The height is estimated from baselines and sizes: at size 12, baselines
// 700 and 686 give 683 at the bottom (686 - 3) and 710.2 at the top (700 + 10.2).
std::array<float, 4> block_frame_box(const TextBlock& block) {
  float s0 = std::numeric_limits<float>::infinity(), s1 = -s0;
  for (const TextLine& line : block.lines) {
    s0 = std::min(s0, line.start);
    s1 = std::max(s1, line.end);
  }
  const TextLine& first = block.lines.front();
  const TextLine& last = block.lines.back();
  return {s0, last.baseline - 0.25f * last.size, s1, first.baseline + 0.85f * first.size};
}

std::expected<std::array<float, 4>, std::string> page_box(pdf::EngineDoc& doc, std::uint32_t uid) {
  auto index = index_of_uid(doc, uid);
  if (!index) return std::unexpected(index.error());
  auto page = pdfium::load_page(doc.pdf, doc.handle(), *index);
  if (!page) return std::unexpected(page.error());
  return visible_box(doc.pdf, page->get());
}

std::expected<PageForGrouping, std::string> load_page_for_grouping(pdf::EngineDoc& doc, std::uint32_t uid) {
  auto index = index_of_uid(doc, uid);
  if (!index) return std::unexpected(index.error());
  auto page = pdfium::load_page(doc.pdf, doc.handle(), *index);
  if (!page) return std::unexpected(page.error());
  auto view = pdf::page_view_transform(doc, page->get());
  if (!view) return std::unexpected(view.error());
  auto box = visible_box(doc.pdf, page->get());
  if (!box) return std::unexpected(box.error());
  // The page handle goes out with the result, so the objects found on the page stay usable for as
  // long as the caller keeps it.
  return PageForGrouping{*index, matrix_of(*view), *box, std::move(*page)};
}

std::expected<nlohmann::ordered_json, std::string> text_blocks_job(pdf::EngineDoc& doc, std::uint32_t uid) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  // While a text edit is open on this page the answer is an empty list, not an error.
  if (doc.text_edit && doc.text_edit->uid == uid) return out;
  auto found = load_page_for_grouping(doc, uid);
  if (!found) return std::unexpected(found.error());
  // `found` has to outlive `grouped`, whose object handles belong to the open page. The JSON
  // therefore carries object indexes, which still mean something after the page is closed.
  const GroupedText grouped = group_text_runs(doc.pdf, found->page.get(), found->box);
  for (const TextBlock& block : grouped.blocks) {
    nlohmann::ordered_json objects = nlohmann::ordered_json::array();
    for (const auto& [index, object] : block.objects) objects.push_back(index);
    const auto rect = view_rect_of_block(found->view, block.dir, block_frame_box(block));
    nlohmann::ordered_json r = nlohmann::ordered_json::array();
    for (float v : rect) r.push_back(pdf::json_float(v));
    out.push_back({{"objects", std::move(objects)}, {"rect", std::move(r)}});
  }
  return out;
}

}  // namespace velmo::text_edit
