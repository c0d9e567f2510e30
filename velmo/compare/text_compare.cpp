/*
 * Turns two documents into word lists, diffs them and writes the changes as JSON. Each page is
 * read through PDFium as characters with boxes in view space, which are cut into words and
 * appended to one list for the whole document. For the diff, words become numbers shared by both
 * sides, and the resulting script is turned into runs of words with one box per line. Changes that
 * stand next to each other in the list may then be merged. The extraction has to finish for both
 * documents before the diff, which works on the word lists alone.
 */
#include "velmo/compare/text_compare.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "velmo/compare/token_diff.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/base/json/write.h"
#include "velmo/text/utf8.h"

namespace velmo::compare {
namespace {

// NUL ends a word just as white space does; other control characters such as U+0007 stay inside
// words.
bool is_separator(char32_t c) { return c == 0 || velmo::text::is_unicode_white_space(c); }

char32_t scalar_or_replacement(unsigned int c) {
  // Surrogate halves and values past U+10FFFF have no UTF-8 form, so they are replaced before a
  // word's text is encoded.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return U'\uFFFD';
  return static_cast<char32_t>(c);
}

float two_decimals(float v) { return std::round(v * 100.0f) / 100.0f; }

// One positive side is enough, so a box with width but no height still counts.
bool has_area(const BoxF& b) { return b[2] > 0 || b[3] > 0; }

// Left, top, right, bottom of the union of two x, y, w, h boxes.
BoxF united(const BoxF& l, const BoxF& r) {
  // Works on edges and turns them back into a size: {10, 10, 5, 8} and {15, 9, 5, 8} span x 10 to
  // 20 and y 9 to 18, giving {10, 9, 10, 9}.
  const float x = std::min(l[0], r[0]), y = std::min(l[1], r[1]);
  const float right = std::max(l[0] + l[2], r[0] + r[2]), bottom = std::max(l[1] + l[3], r[1] + r[3]);
  return {x, y, right - x, bottom - y};
}

BoxF char_box(const pdfium::Pdfium& pdf, FPDF_TEXTPAGE text, int k, const pdf::PageViewTransform& view) {
  FS_RECTF loose{};
  // Characters that PDFium made up, such as a space between two pieces of text, have no place on
  // the page. They get the all-zero box, which split_words leaves out of the word's box.
  if (!pdf->FPDFText_GetLooseCharBox(text, k, &loose) || pdf->FPDFText_IsGenerated(text, k) == 1) return {};
  float xs[4], ys[4];
  // All four corners are transformed because the view may turn or flip the page, after which left
  // and top need no longer be the smallest values.
  const float px[4] = {loose.left, loose.right, loose.right, loose.left};
  const float py[4] = {loose.top, loose.top, loose.bottom, loose.bottom};
  for (int i = 0; i < 4; ++i) {
    // With origin (0, 792), x axis (1, 0) and y axis (0, -1), the point (72, 700) lands at (72,
    // 92).
    xs[i] = view.origin[0] + px[i] * view.x_axis[0] + py[i] * view.y_axis[0];
    ys[i] = view.origin[1] + px[i] * view.x_axis[1] + py[i] * view.y_axis[1];
  }
  const auto [x0, x1] = std::minmax_element(xs, xs + 4);
  const auto [y0, y1] = std::minmax_element(ys, ys + 4);
  return {two_decimals(*x0), two_decimals(*y0), two_decimals(*x1 - *x0), two_decimals(*y1 - *y0)};
}

std::expected<void, std::string> page_words(pdf::EngineDoc& doc, std::uint32_t position,
                                            std::vector<CompareWord>& out) {
  const pdfium::Pdfium& pdf = doc.pdf;
  // `position` must be below the page count. The first list entry with this uid gives the index
  // that PDFium loads.
  const std::uint32_t uid = doc.pages[position].uid;
  auto index = std::find_if(doc.pages.begin(), doc.pages.end(), [&](const auto& p) { return p.uid == uid; });
  if (index == doc.pages.end()) return std::unexpected(std::string(pdf::kPageNotFound));
  auto page = pdfium::load_page(pdf, doc.handle(), static_cast<int>(index - doc.pages.begin()));
  if (!page) return std::unexpected(page.error());
  auto view = pdf::page_view_transform(doc, page->get());
  if (!view) return std::unexpected(view.error());
  auto text = pdfium::load_text_page(pdf, page->get());
  if (!text) return std::unexpected(text.error());
  // PDFium answers -1 on failure; the page then counts as having no characters.
  const int count = std::max(0, pdf->FPDFText_CountChars(text->get()));
  std::u32string chars;
  std::vector<BoxF> boxes;
  chars.reserve(static_cast<std::size_t>(count));
  boxes.reserve(static_cast<std::size_t>(count));
  // Both lists grow by exactly one entry a turn, since split_words pairs character k with box k.
  for (int k = 0; k < count; ++k) {
    chars.push_back(scalar_or_replacement(pdf->FPDFText_GetUnicode(text->get(), k)));
    boxes.push_back(char_box(pdf, text->get(), k, *view));
  }
  // Each page is split by itself, so a word never runs on from one page to the next.
  split_words(chars, boxes, position, out);
  return {};
}

// Finds the word beside a place in the other side's list: index 2 in "a b c" gives "b", the word
// just before it. Index 0 has no word before it and gives the first word, or nothing with
// StartAnchor::none.
std::optional<WordRun> one_word(const std::vector<CompareWord>& side, std::size_t index, StartAnchor start) {
  if (side.empty() || (index == 0 && start == StartAnchor::none)) return std::nullopt;
  const std::size_t at = index == 0 ? 0 : std::min(index, side.size()) - 1;
  return build_word_run(&side[at], 1);
}

std::optional<WordRun> run_of(const std::vector<CompareWord>& side, std::size_t from, std::size_t count) {
  // Returns before indexing, because `from` may equal the list's size when the run is empty.
  if (count == 0) return std::nullopt;
  return build_word_run(&side[from], count);
}

// The same text gets the same number on both sides.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> tokens(const std::vector<CompareWord>& a,
                                                                         const std::vector<CompareWord>& b) {
  // The keys view the words' own text, so both lists must stay unchanged while the map is in use.
  std::unordered_map<std::string_view, std::uint32_t> ids;
  auto intern = [&](const std::vector<CompareWord>& side) {
    std::vector<std::uint32_t> out;
    out.reserve(side.size());
    // A known text keeps its number, as emplace does not overwrite: "a b a" becomes 0 1 0. The new
    // number is taken from the map's size before the insertion.
    for (const CompareWord& w : side) out.push_back(ids.emplace(w.text, static_cast<std::uint32_t>(ids.size())).first->second);
    return out;
  };
  auto ta = intern(a);
  auto tb = intern(b);
  return {std::move(ta), std::move(tb)};
}

nlohmann::ordered_json run_json(const std::optional<WordRun>& run) {
  // A missing run becomes null, so the key is still present in the output.
  if (!run) return nullptr;
  nlohmann::ordered_json out;
  out["page"] = run->page;
  nlohmann::ordered_json boxes = nlohmann::ordered_json::array();
  for (const auto& [page, box] : run->boxes) {
    nlohmann::ordered_json rect = nlohmann::ordered_json::array();
    for (float v : box) rect.push_back(json::json_f32(v));
    boxes.push_back(nlohmann::ordered_json::array({page, std::move(rect)}));
  }
  out["boxes"] = std::move(boxes);
  out["text"] = run->text;
  return out;
}

const char* kind_name(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::insert: return "insert";
    // The written name differs from the enumerator; readers of the JSON see "delete".
    case ChangeKind::remove: return "delete";
    case ChangeKind::replace: return "replace";
  }
  return "replace";
}

}  // namespace

void split_words(const std::u32string& text, const std::vector<BoxF>& boxes, std::uint32_t page,
                 std::vector<CompareWord>& out) {
  std::optional<CompareWord> word;
  // Tells whether the word has a real box yet. Uniting with the initial zero box would stretch the
  // word to the page's origin.
  bool boxed = false;
  auto finish = [&] {
    if (word) out.push_back(std::move(*word));
    word.reset();
    boxed = false;
  };
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (is_separator(text[k])) {
      finish();
      continue;
    }
    if (!word) word = CompareWord{{}, {}, page};
    velmo::text::append_utf8(word->text, text[k]);
    // The character is already in the text at this point; without an area it just adds nothing to
    // the box.
    if (!has_area(boxes[k])) continue;
    word->box = boxed ? united(word->box, boxes[k]) : boxes[k];
    boxed = true;
  }
  // The last word may have no separator after it.
  finish();
}

std::expected<std::vector<CompareWord>, std::string> extract_doc_words(pdf::EngineDoc& doc) {
  std::vector<CompareWord> words;
  for (std::uint32_t i = 0; i < doc.pages.size(); ++i) {
    // The first page that fails ends the extraction, and the words gathered so far are dropped.
    if (auto read = page_words(doc, i, words); !read) return std::unexpected(read.error());
  }
  return words;
}

std::optional<WordRun> build_word_run(const CompareWord* first, std::size_t count) {
  if (count == 0) return std::nullopt;
  WordRun run;
  run.page = first->page;
  for (std::size_t i = 0; i < count; ++i) {
    const CompareWord& w = first[i];
    if (i > 0) run.text += ' ';
    run.text += w.text;
    // A word joins the last box when its vertical middle lies strictly inside it. With a box from
    // y 100 to 110, a word at y 101 of height 10 has its middle at 106 and joins; one at y 120 has
    // 125 and starts a new box.
    const float middle = w.box[1] + w.box[3] / 2;
    if (!run.boxes.empty()) {
      auto& [page, last] = run.boxes.back();
      if (page == w.page && last[1] < middle && last[1] + last[3] > middle) {
        last = united(last, w.box);
        continue;
      }
    }
    run.boxes.emplace_back(w.page, w.box);
  }
  return run;
}

TextCompareResult diff_words(const std::vector<CompareWord>& a, const std::vector<CompareWord>& b,
                             std::chrono::steady_clock::duration allowed, StartAnchor start_anchor) {
  // Set before the words are numbered, so that work counts against the allowance too.
  const Deadline deadline = std::chrono::steady_clock::now() + allowed;
  auto [ta, tb] = tokens(a, b);
  TextCompareResult result;
  result.words_a = a.size();
  result.words_b = b.size();
  std::vector<TextChange> changes;
  for (const DiffOp& op : diff_tokens(ta, tb, deadline)) {
    // Tested before the tag is looked at, so with the list full even an equal stretch marks the
    // result as truncated. The merge below comes later and can leave fewer changes than the cap.
    if (changes.size() >= kMaxTextChanges) {
      result.truncated = true;
      break;
    }
    switch (op.tag) {
      case DiffTag::equal: break;
      case DiffTag::remove:
        changes.push_back({ChangeKind::remove, run_of(a, op.old_index, op.old_len), std::nullopt,
                           one_word(b, op.new_index, start_anchor)});
        break;
      case DiffTag::insert:
        changes.push_back({ChangeKind::insert, std::nullopt, run_of(b, op.new_index, op.new_len),
                           one_word(a, op.old_index, start_anchor)});
        break;
      case DiffTag::replace:
        // Needs no anchor, since both sides have words to point at.
        changes.push_back({ChangeKind::replace, run_of(a, op.old_index, op.old_len),
                           run_of(b, op.new_index, op.new_len), std::nullopt});
        break;
    }
  }
  // A removal followed in the list by an insertion reads as one replacement.
  for (TextChange& change : changes) {
    if (result.changes.empty()) {
      result.changes.push_back(std::move(change));
      continue;
    }
    TextChange& last = result.changes.back();
    // Equal stretches are not in the list, so the two may have unchanged words between them. The
    // merged entry is a replacement, so a second insertion after it stays separate.
    if (last.kind == ChangeKind::remove && change.kind == ChangeKind::insert) {
      last.kind = ChangeKind::replace;
      last.b = std::move(change.b);
      last.anchor.reset();
      continue;
    }
    result.changes.push_back(std::move(change));
  }
  return result;
}

nlohmann::ordered_json text_compare_tree(const TextCompareResult& result) {
  // ordered_json keeps the order of insertion, so the order of these assignments is the order of
  // the keys in the output.
  nlohmann::ordered_json changes = nlohmann::ordered_json::array();
  for (const TextChange& c : result.changes) {
    nlohmann::ordered_json change;
    change["kind"] = kind_name(c.kind);
    change["a"] = run_json(c.a);
    change["b"] = run_json(c.b);
    change["anchor"] = run_json(c.anchor);
    changes.push_back(std::move(change));
  }
  nlohmann::ordered_json out;
  out["changes"] = std::move(changes);
  out["truncated"] = result.truncated;
  out["wordsA"] = result.words_a;
  out["wordsB"] = result.words_b;
  return out;
}

std::string text_compare_json(const TextCompareResult& result) {
  return json::write_json(text_compare_tree(result), json::WholeReals::with_point);
}

}  // namespace velmo::compare
