/*
 * Checks the word comparison at two levels: whole documents built in memory as PDFs and read back
 * through PDFium, and bare word lists passed straight to the comparison. The first covers kinds of
 * change, anchors, boxes, JSON output and read errors. The second covers the limit on the number
 * of changes, where building pages would add nothing.
 */
#include "ostrane/doc/doc_compare.h"

#include <nlohmann/json.hpp>

#include "ostrane/text/reading_test_support.h"

namespace ostrane::doc {
namespace {
using namespace ostrane::testing;
using velmo::compare::ChangeKind;
using velmo::compare::TextChange;

// Owns the document that view() lends out, so it must outlive the comparison that uses the view.
struct Loaded {
  velmo::pdfium::Document document;
  std::vector<std::uint32_t> uids;
  ComparedDoc view() const { return {document.get(), uids}; }
};

// One page per entry, each entry one line per element.
Loaded pages_of(const std::vector<std::vector<std::string>>& pages) {
  std::vector<PageSpec> specs;
  // An entry without lines still makes a page, one with no words on it.
  for (const auto& lines : pages) specs.push_back({lines.empty() ? std::string() : text_lines(lines)});
  return {load_pdf(pdf_with_pages(specs)), uids_for(pages.size())};
}

// Writes each change as kind(older|newer@anchor) with a dash for a side that is absent.
// "insert(-|brown@quick) " means that brown was added after quick. Every change ends in a space,
// which is why the expected strings do too.
std::string summary(const velmo::compare::TextCompareResult& result) {
  std::string out;
  auto side = [](const std::optional<velmo::compare::WordRun>& run) { return run ? run->text : std::string("-"); };
  for (const TextChange& c : result.changes) {
    const char* kind = c.kind == ChangeKind::insert ? "insert" : c.kind == ChangeKind::remove ? "delete" : "replace";
    out += std::string(kind) + "(" + side(c.a) + "|" + side(c.b) + "@" + side(c.anchor) + ") ";
  }
  return out;
}

TEST(CompareDocs, ChangesAndTheirAnchors) {
  // The cases pin down that line breaks do not matter while letter case and punctuation do, and
  // that a change at the very start has no anchor.
  struct Case {
    std::string name;
    std::vector<std::vector<std::string>> older, newer;
    std::string changes;
  } cases[] = {
      {"identical words in another layout", {{"the quick", "fox"}}, {{"the quick fox"}}, ""},
      {"an inserted word", {{"the quick fox"}}, {{"the quick brown fox"}}, "insert(-|brown@quick) "},
      {"a replaced word", {{"the quick fox"}}, {{"the slow fox"}}, "replace(quick|slow@-) "},
      {"an insert at the very start", {{"fox"}}, {{"red fox"}}, "insert(-|red@-) "},
      {"a delete at the very start", {{"red fox"}}, {{"fox"}}, "delete(red|-@-) "},
      {"letter case is a change", {{"Fox"}}, {{"fox"}}, "replace(Fox|fox@-) "},
      {"an empty older document", {{}}, {{"all new words"}}, "insert(-|all new words@-) "},
      {"an empty newer document", {{"all old words"}}, {}, "delete(all old words|-@-) "},
      {"a trailing full stop makes another word", {{"end."}}, {{"end"}}, "replace(end.|end@-) "},
  };
  for (const auto& c : cases) {
    const Loaded a = pages_of(c.older), b = pages_of(c.newer);
    auto result = diff_words(test_pdfium(), a.view(), b.view());
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    EXPECT_EQ(summary(*result), c.changes) << c.name;
    EXPECT_FALSE(result->truncated) << c.name;
  }
}

// The word "one" matches, while "two three" became "TWO THREE", so a single replacement runs
// across a line and a page boundary.
TEST(CompareDocs, SidesCarryLineAndPageBoxes) {
  const Loaded a = pages_of({{"one two"}, {"three"}});
  const Loaded b = pages_of({{"one", "TWO"}, {"THREE"}});
  auto result = diff_words(test_pdfium(), a.view(), b.view());
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->changes.size(), 1u);
  const auto& change = result->changes[0];
  ASSERT_TRUE(change.b);
  EXPECT_EQ(change.b->text, "TWO THREE");
  // A run that spans pages reports the page of its first word, counted from 0.
  EXPECT_EQ(change.b->page, 0u);
  // One box for TWO on the first page and one for THREE on the second.
  ASSERT_EQ(change.b->boxes.size(), 2u);
  EXPECT_EQ(change.b->boxes[0].first, 0u);
  EXPECT_EQ(change.b->boxes[1].first, 1u);
  // The second line of page 1 lies 40 points below the first.
  EXPECT_NEAR(change.b->boxes[0].second[1], 792 - 660 - 20, 6);
  // These count all the words of each document, not just the changed ones.
  EXPECT_EQ(result->words_a, 3u);
  EXPECT_EQ(result->words_b, 3u);
  const auto json = nlohmann::ordered_json::parse(velmo::compare::text_compare_json(*result));
  EXPECT_EQ(json["changes"][0]["kind"], "replace");
  EXPECT_TRUE(json["changes"][0]["anchor"].is_null());
  // ordered_json keeps the order of the text it parsed, so this checks the order of the keys as
  // well as their names.
  std::vector<std::string> keys;
  for (const auto& [key, _] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"changes", "truncated", "wordsA", "wordsB"}));
}

TEST(CompareDocs, AnUnreadablePageFailsTheComparison) {
  // A page list that names a page the document no longer has.
  const Loaded a = pages_of({{"one"}});
  const std::vector<std::uint32_t> stale{101, 102};
  // The list has two entries for a document of one page. The comparison must fail as a whole and
  // not report on the pages it could read; the wording of the error is left open.
  auto result = diff_words(test_pdfium(), a.view(), {a.document.get(), stale});
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().empty());
}

// k0 a0 k1 a1 … against k0 b0 k1 b1 …: one replacement per pair.
std::vector<velmo::compare::CompareWord> alternating(const std::string& changed, std::size_t pairs, bool tail) {
  std::vector<velmo::compare::CompareWord> words;
  for (std::size_t i = 0; i < pairs; ++i) {
    // The unchanged k words keep the changes apart. Without them, neighbouring changed words would
    // merge into one replacement, as TWO THREE does above.
    words.push_back({"k" + std::to_string(i), {}, 0});
    words.push_back({changed + std::to_string(i), {}, 0});
  }
  if (tail) words.push_back({"end", {}, 0});
  return words;
}

TEST(CompareDocs, TheChangeLimitSetsTruncatedOnlyWhenMoreFollows) {
  // Reaching 5000 changes is not truncation by itself. With nothing after the last change the
  // result is complete, but even one unchanged word after it sets the flag. With 5001 pairs the
  // last change is dropped.
  struct Case {
    std::string name;
    std::size_t pairs;
    bool tail, truncated;
    std::size_t changes;
  } cases[] = {
      {"5000 changes ending the document", 5000, false, false, 5000},
      {"5000 changes and an unchanged tail", 5000, true, true, 5000},
      {"5001 changes", 5001, false, true, 5000},
      {"4999 changes and a tail", 4999, true, false, 4999},
  };
  for (const auto& c : cases) {
    // The hour is far more than these lists need, so the change limit, not the clock, decides the
    // outcome.
    const auto result = velmo::compare::diff_words(alternating("a", c.pairs, c.tail), alternating("b", c.pairs, c.tail),
                                                   std::chrono::hours(1), velmo::compare::StartAnchor::none);
    EXPECT_EQ(result.truncated, c.truncated) << c.name;
    EXPECT_EQ(result.changes.size(), c.changes) << c.name;
  }
}

}  // namespace
}  // namespace ostrane::doc
