// Text comparison on word lists made here, and on real pages read by PDFium.
#include "velmo/compare/text_compare.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "velmo/compare/compare_commands.h"
#include "velmo/pdf/engine_test_support.h"

namespace {

using namespace velmo::compare;
using namespace velmo::pdf::testing;
using Words = std::vector<CompareWord>;
using namespace std::string_literals;

// Places the words on one line, 8 wide and 10 apart: x is 10, 20, 30 and so on.
Words words(std::initializer_list<std::string> texts, std::uint32_t page = 0) {
  Words out;
  float x = 10;
  for (const std::string& t : texts) {
    out.push_back({t, {x, 20, 8, 10}, page});
    x += 10;
  }
  return out;
}

// Each text is different and the boxes are all zero, for tests that look at texts and counts
// alone.
Words numbered(const std::string& prefix, std::size_t count) {
  Words out;
  for (std::size_t i = 0; i < count; ++i) out.push_back({prefix + std::to_string(i), {0, 0, 0, 0}, 0});
  return out;
}

TEST(DiffWords, IdenticalSidesHaveNoChanges) {
  auto result = diff_words(words({"a", "b", "c"}), words({"a", "b", "c"}));
  EXPECT_TRUE(result.changes.empty());
  EXPECT_FALSE(result.truncated);
  EXPECT_EQ(result.words_a, 3u);
  EXPECT_EQ(result.words_b, 3u);
}

TEST(DiffWords, AnchorsOfChangesAtTheStart) {
  // The insertion sits at index 0 of the previous side, where no word comes before it. The default
  // StartAnchor::first_word then picks "alpha".
  auto inserted = diff_words(words({"alpha", "beta"}), words({"new", "alpha", "beta"}));
  ASSERT_EQ(inserted.changes.size(), 1u);
  EXPECT_EQ(inserted.changes[0].kind, ChangeKind::insert);
  EXPECT_FALSE(inserted.changes[0].a);
  EXPECT_EQ(inserted.changes[0].b->text, "new");
  ASSERT_TRUE(inserted.changes[0].anchor);
  EXPECT_EQ(inserted.changes[0].anchor->text, "alpha");

  auto removed = diff_words(words({"old", "alpha", "beta"}), words({"alpha", "beta"}));
  ASSERT_EQ(removed.changes.size(), 1u);
  EXPECT_EQ(removed.changes[0].kind, ChangeKind::remove);
  EXPECT_EQ(removed.changes[0].anchor->text, "alpha");

  // Later on, the anchor is the word just before the place.
  auto later = diff_words(words({"a", "b", "c"}), words({"a", "b", "x", "c"}));
  ASSERT_EQ(later.changes.size(), 1u);
  // The insertion lies at index 2 of the other side, so the anchor is the word at index 1.
  EXPECT_EQ(later.changes[0].anchor->text, "b");
}

TEST(DiffWords, NothingBeforeMeansOneInsertWithoutAnchor) {
  // An empty side has no word to offer, so even the first_word default yields no anchor.
  auto result = diff_words({}, words({"a", "b"}));
  ASSERT_EQ(result.changes.size(), 1u);
  EXPECT_EQ(result.changes[0].kind, ChangeKind::insert);
  EXPECT_FALSE(result.changes[0].anchor);
  EXPECT_EQ(result.words_a, 0u);
}

TEST(DiffWords, UnrelatedDocumentsAreOneReplace) {
  auto result = diff_words(numbered("old", 600), numbered("new", 512));
  ASSERT_EQ(result.changes.size(), 1u);
  const TextChange& c = result.changes[0];
  EXPECT_EQ(c.kind, ChangeKind::replace);
  EXPECT_FALSE(c.anchor);
  EXPECT_EQ(c.a->text.substr(0, 9), "old0 old1");
  // A run joins its words with single spaces, so 600 words hold 599 of them and 512 hold 511.
  EXPECT_EQ(std::count(c.a->text.begin(), c.a->text.end(), ' '), 599);
  EXPECT_EQ(std::count(c.b->text.begin(), c.b->text.end(), ' '), 511);
}

TEST(DiffWords, RemovalThenInsertionAcrossAnUnchangedRunMerge) {
  // "gone" is removed before "b c" and "new" inserted after it. The unchanged stretch produces no
  // change of its own, so the two stand side by side in the list and merge, and the removal's
  // anchor is dropped.
  auto result = diff_words(words({"a", "gone", "b", "c"}), words({"a", "b", "c", "new"}));
  ASSERT_EQ(result.changes.size(), 1u);
  EXPECT_EQ(result.changes[0].kind, ChangeKind::replace);
  EXPECT_EQ(result.changes[0].a->text, "gone");
  EXPECT_EQ(result.changes[0].b->text, "new");
  EXPECT_FALSE(result.changes[0].anchor);
}

// B = n0 k0 n1 k1 …: one insertion before each word of A.
std::pair<Words, Words> interleaved(std::size_t inserts, std::size_t kept) {
  Words a = numbered("k", kept), b;
  for (std::size_t i = 0; i < kept; ++i) {
    // After the first `inserts` words of A, the rest follow without insertions and form one
    // unchanged run.
    if (i < inserts) b.push_back({"n" + std::to_string(i), {}, 0});
    b.push_back(a[i]);
  }
  return {a, b};
}

TEST(DiffWords, ChangeListStopsAtItsCap) {
  // The 5000th insertion fills the list, and the next operation sets the flag and ends the loop.
  auto [a, b] = interleaved(5001, 5001);
  auto over = diff_words(a, b);
  EXPECT_TRUE(over.truncated);
  EXPECT_EQ(over.changes.size(), kMaxTextChanges);
  // Exactly the cap, then only an unchanged run: still cut short.
  auto [a2, b2] = interleaved(5000, 5000);
  EXPECT_TRUE(diff_words(a2, b2).truncated);
  // 4999 insertions never fill the list, so the loop runs through to the last unchanged run, k4998
  // k4999.
  auto [a3, b3] = interleaved(4999, 5000);
  EXPECT_FALSE(diff_words(a3, b3).truncated);
}

TEST(DiffWords, PastTheDeadlineTheScriptIsCoarserButComplete) {
  // A negative allowance puts the deadline in the past before the diff starts. The shared first
  // word is still recognised, but the shared "c" is not: everything after "a" becomes one
  // replacement.
  auto result = diff_words(words({"a", "b", "c", "d"}), words({"a", "x", "c", "y"}), std::chrono::seconds(-1));
  ASSERT_EQ(result.changes.size(), 1u);
  EXPECT_EQ(result.changes[0].a->text, "b c d");
  EXPECT_EQ(result.changes[0].b->text, "x c y");
}

TEST(BuildWordRun, OneBoxPerLineAndPage) {
  // "two" has its middle at 106, inside 100 to 110, and widens the first box to x 10 to 55 and y
  // 100 to 111. "three" has its middle at 125 and opens a new line. "four" has the same box as
  // "three" but lies on another page, and "empty", with its middle at 0, keeps a zero box of its
  // own.
  Words w = {{"one", {10, 100, 20, 10}, 0}, {"two", {35, 101, 20, 10}, 0}, {"three", {10, 120, 30, 10}, 0},
             {"four", {10, 120, 30, 10}, 1}, {"empty", {0, 0, 0, 0}, 1}};
  auto run = build_word_run(w.data(), w.size());
  ASSERT_TRUE(run);
  EXPECT_EQ(run->page, 0u);
  EXPECT_EQ(run->text, "one two three four empty");
  using Box = std::pair<std::uint32_t, BoxF>;
  EXPECT_EQ(run->boxes, (std::vector<Box>{{0, {10, 100, 45, 11}}, {0, {10, 120, 30, 10}}, {1, {10, 120, 30, 10}},
                                          {1, {0, 0, 0, 0}}}));
  EXPECT_FALSE(build_word_run(w.data(), 0));
}

TEST(SplitWords, SeparatorsAndEmptyBoxes) {
  // The s suffix keeps the characters after the embedded NUL, which a plain literal would lose
  // when turned into a string. The space and the no-break space stand together to show that
  // neighbouring separators make no empty word.
  const std::u32string text = U"ab \u00A0c\u0007d\u3000\0e"s;
  std::vector<BoxF> boxes(text.size(), BoxF{});
  boxes[0] = {10, 10, 5, 8};
  boxes[1] = {15, 9, 5, 8};
  Words out;
  split_words(text, boxes, 4, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].text, "ab");
  // The second box starts one higher than the first, so the union runs from y 9 to 18.
  EXPECT_EQ(out[0].box, (BoxF{10, 9, 10, 9}));
  EXPECT_EQ(out[1].text, "c\u0007d");  // control characters belong to words
  // None of its characters has a box, so the word keeps the zero one.
  EXPECT_EQ(out[1].box, (BoxF{0, 0, 0, 0}));
  EXPECT_EQ(out[2].text, "e");
  EXPECT_EQ(out[2].page, 4u);
}

TEST(TextCompareJson, RecordsInTheirKeyOrder) {
  auto result = diff_words(words({"alpha"}), words({"new", "alpha"}));
  // Compares the exact text, since parsing it would hide both the key order and the ".0" of whole
  // coordinates. Both boxes start at x 10 because each word is the first on its own side.
  EXPECT_EQ(text_compare_json(result),
            R"({"changes":[{"kind":"insert","a":null,"b":{"page":0,"boxes":[[0,[10.0,20.0,8.0,10.0]]],"text":"new"},)"
            R"("anchor":{"page":0,"boxes":[[0,[10.0,20.0,8.0,10.0]]],"text":"alpha"}}],"truncated":false,"wordsA":1,"wordsB":2})");
}

// --- Real documents through the engine ------------------------------------

std::string text_page(const std::string& lines) { return "BT /F1 12 Tf 14 TL 72 700 Td " + lines + " ET"; }

std::int32_t open_pages(const std::string& name, const std::vector<PageSpec>& pages) {
  return open_ok(write_file(name, pdf_with_pages(pages)));
}

// `doc` is the current document and becomes side b, `prev` becomes side a.
nlohmann::json compare(std::int32_t doc, std::int32_t prev) {
  auto text = velmo::compare::compare_text(engine(), static_cast<DocId>(doc), static_cast<DocId>(prev));
  EXPECT_TRUE(text) << (text ? "" : text.error());
  // EXPECT_TRUE lets the test go on after a failure, so an empty value is returned rather than
  // reading a result that is not there.
  return text ? nlohmann::json::parse(*text) : nlohmann::json();
}

TEST(CompareText, ReflowedTextAcrossLinesAndPagesIsTheSame) {
  // The same six words, broken after "fox" on one page here, and after "quick" and across a page
  // end in the other document. Line and page ends part words but leave no trace in the word lists.
  auto prev = open_pages("reflow-a.pdf", {{text_page("(The quick brown fox) Tj T* (jumps over) Tj")}});
  auto doc = open_pages("reflow-b.pdf", {{text_page("(The quick) Tj T* (brown) Tj")}, {text_page("(fox jumps over) Tj")}});
  auto result = compare(doc, prev);
  EXPECT_EQ(result["changes"], nlohmann::json::array());
  EXPECT_EQ(result["wordsA"], 6);
  EXPECT_EQ(result["wordsB"], 6);
  // Comparing a document with itself must also work, with the same id on both sides.
  EXPECT_EQ(compare(doc, doc)["changes"], nlohmann::json::array());
}

TEST(CompareText, InsertedWordOnARealPageCarriesItsBoxAndAnchor) {
  auto prev = open_pages("insert-a.pdf", {{text_page("(alpha beta) Tj")}});
  auto doc = open_pages("insert-b.pdf", {{text_page("(gamma alpha beta) Tj")}});
  auto result = compare(doc, prev);
  // Stops the test unless there is exactly one change, because the lines below read element 0.
  ASSERT_EQ(result["changes"].size(), 1u);
  const auto& change = result["changes"][0];
  EXPECT_EQ(change["kind"], "insert");
  EXPECT_EQ(change["b"]["text"], "gamma");
  EXPECT_EQ(change["anchor"]["text"], "alpha");
  // The word sits at x 72, its baseline 92 points below the top of a 792-point page.
  const auto& box = change["b"]["boxes"][0][1];
  EXPECT_NEAR(box[0].get<double>(), 72.0, 1.0);
  // The box has to begin above the baseline and reach down to about it. The exact height depends
  // on the font, so it is left open.
  EXPECT_LT(box[1].get<double>(), 92.0);
  EXPECT_GT(box[1].get<double>() + box[3].get<double>(), 90.0);
}

TEST(CompareText, ClosedDocumentIsRefused) {
  auto doc = open_pages("closed-a.pdf", {{text_page("(alpha) Tj")}});
  // The unknown id is given as the previous document while the current one is open, so the refusal
  // comes from that side.
  auto text = velmo::compare::compare_text(engine(), static_cast<DocId>(doc), 999'999);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "document is closed");
}

}  // namespace
