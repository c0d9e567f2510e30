// Word-by-word comparison of two whole documents: both reduced to one word
// sequence (line, page and spacing breaks never count), the difference turned
// into inserted, deleted and replaced runs of words with their line boxes.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::pdf {
struct EngineDoc;
}

namespace velmo::compare {

inline constexpr std::size_t kMaxTextChanges = 5000;
inline constexpr std::chrono::seconds kTextDiffDeadline{20};

using BoxF = std::array<float, 4>;  // x, y, w, h in view space

struct CompareWord {
  std::string text;
  BoxF box{};
  std::uint32_t page = 0;
};

// Consecutive words of one side, with one box per line they cover.
struct WordRun {
  std::uint32_t page = 0;
  std::vector<std::pair<std::uint32_t, BoxF>> boxes;
  std::string text;
};

enum class ChangeKind { insert, remove, replace };

struct TextChange {
  ChangeKind kind = ChangeKind::replace;
  std::optional<WordRun> a;  // the previous revision's words
  std::optional<WordRun> b;  // the current document's words
  std::optional<WordRun> anchor;
};

struct TextCompareResult {
  std::vector<TextChange> changes;
  bool truncated = false;
  std::size_t words_a = 0;
  std::size_t words_b = 0;
};

// Splits one page's characters into words; `boxes` holds one box per
// character (all zero for a character without a box).
void split_words(const std::u32string& text, const std::vector<BoxF>& boxes, std::uint32_t page,
                 std::vector<CompareWord>& out);

// Every word of the document, pages in page-list order.
std::expected<std::vector<CompareWord>, std::string> extract_doc_words(pdf::EngineDoc& doc);

// Nothing for an empty run.
std::optional<WordRun> build_word_run(const CompareWord* first, std::size_t count);

// The anchor of a change at the very start of the other side: that side's
// first word, or none at all.
enum class StartAnchor { first_word, none };

TextCompareResult diff_words(const std::vector<CompareWord>& a, const std::vector<CompareWord>& b,
                             std::chrono::steady_clock::duration allowed = kTextDiffDeadline,
                             StartAnchor start_anchor = StartAnchor::first_word);

// {changes, truncated, wordsA, wordsB}, as a tree and as written.
nlohmann::ordered_json text_compare_tree(const TextCompareResult& result);
std::string text_compare_json(const TextCompareResult& result);

}  // namespace velmo::compare
