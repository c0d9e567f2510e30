// The word count served in turns of a few pages: the same count as in one
// go, requests queued meanwhile served between its turns, and a count that
// sees one version of the document when an edit or a close comes between.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "ostrane/edit/edit_model_test_support.h"
#include "ostrane/text/word_count.h"

namespace ostrane::pdf {
namespace {

using namespace ostrane::edit::testing;
using namespace std::chrono_literals;

// Page i holds i % 11 + 1 words; every fourth page is turned a quarter.
std::uint64_t words_on(int page) { return static_cast<std::uint64_t>(page % 11 + 1); }

// Builds the PDF that words_on describes, one line of text a page. Page 0 reads "word" and page 2
// "word word word"; the quarter turn on pages 0, 4, 8 and so on must leave the count alone.
std::string counted_pdf(int pages) {
  std::vector<PageSpec> specs;
  for (int i = 0; i < pages; ++i) {
    std::string line;
    for (std::uint64_t k = 0; k < words_on(i); ++k) line += k ? " word" : "word";
    specs.push_back({fmt::format("BT /F1 12 Tf 72 700 Td ({}) Tj ET", line),
                     i % 4 == 0 ? "/MediaBox [0 0 612 792] /Rotate 90" : "/MediaBox [0 0 612 792]"});
  }
  return pdf_with_pages(specs);
}

// The expected count, worked out without PDFium. Eleven pages in a row hold 1 + 2 + ... + 11 = 66
// words, so 45 pages hold 4 * 66 + 1 = 265.
std::uint64_t words_of_pages(int pages) {
  std::uint64_t sum = 0;
  for (int i = 0; i < pages; ++i) sum += words_on(i);
  return sum;
}

// Rounds up, so a last turn with fewer pages still counts as one: one page more than a full turn
// gives 2.
std::size_t turns_for(std::size_t pages) { return (pages + kWordCountPagesPerTurn - 1) / kWordCountPagesPerTurn; }

// The count's first turn; its later turns wait in the engine.
Answer<std::uint64_t> begin_count(LocalEngine& e, DocId doc) {
  return serve_alone<std::uint64_t>(e, [&](Reply<std::uint64_t> r) { return request::WordCount{doc, std::move(r)}; });
}

// Serves the count's waiting turns until it answers; how many it took.
std::size_t finish_count(LocalEngine& e, Answer<std::uint64_t>& count) {
  // begin_count has served the first turn already, so a caller that wants the whole number adds 1.
  // The loop also stops when no turn is waiting, so the count may still be unanswered on return.
  std::size_t turns = 0;
  while (!count.ready() && e.serve_next_turn()) ++turns;
  return turns;
}

TEST(WordCountTurns, TheCountInTurnsIsTheOneGoCountAfterTurnsAndDeletes) {
  LocalEngine e;
  const DocId doc = e.open_ok(write_file("count-turns.pdf", counted_pdf(45))).id;
  edit_ok(e, doc, R"({"kind":"rotate","uids":[2,7,30],"quarterTurns":1})");
  edit_ok(e, doc, R"({"kind":"delete","uids":[1,10,11,45]})");
  edit_ok(e, doc, R"({"kind":"rotate","uids":[13],"quarterTurns":3})");
  // Uids start at 1 here and words_on at 0, so uids 1, 10, 11 and 45 are pages 0, 9, 10 and 44: 1
  // + 10 + 11 + 1 = 23 words, leaving 265 - 23 = 242 on 41 pages. The rotations change no words.
  const std::uint64_t deleted = words_on(0) + words_on(9) + words_on(10) + words_on(44);
  auto one_go = text::count_doc_words(e.session(doc).pdf, e.session(doc).handle());
  ASSERT_TRUE(one_go) << one_go.error();
  // Ties the one-go count to the arithmetic first; otherwise two counts that are wrong in the same
  // way would agree below.
  ASSERT_EQ(*one_go, words_of_pages(45) - deleted);

  Answer<std::uint64_t> count = begin_count(e, doc);
  EXPECT_FALSE(count.ready()) << "41 pages are counted in more than one turn";
  EXPECT_EQ(1 + finish_count(e, count), turns_for(41));
  ASSERT_TRUE(count.ready());
  ASSERT_TRUE(*count.got) << count.got->error();
  EXPECT_EQ(**count.got, *one_go);
  // Through the ordinary call, as the command side asks.
  auto asked = e.call<std::uint64_t>([&](Reply<std::uint64_t> r) { return request::WordCount{doc, std::move(r)}; });
  ASSERT_TRUE(asked) << asked.error();
  EXPECT_EQ(*asked, *one_go);
}

// The document fills exactly one turn. The turn that reads the last page must answer at once
// rather than queue another with nothing to count, which the empty next_turns confirms.
TEST(WordCountTurns, ShortDocumentsAndClosedOnesAnswerInTheirFirstTurn) {
  LocalEngine e;
  const DocId doc = e.open_ok(write_file("count-short.pdf", counted_pdf(kWordCountPagesPerTurn))).id;
  Answer<std::uint64_t> count = begin_count(e, doc);
  ASSERT_TRUE(count.ready());
  EXPECT_EQ(count.got->value_or(0), words_of_pages(kWordCountPagesPerTurn));
  EXPECT_TRUE(e.engine.next_turns.empty());
  Answer<std::uint64_t> closed = begin_count(e, 99);
  ASSERT_TRUE(closed.ready());
  EXPECT_EQ(closed.got->error(), "document is closed");
}

// Served through the engine's lanes one request at a time, as its thread does.
TEST(WordCountTurns, RequestsSentDuringALongCountAreAnsweredBeforeItFinishes) {
  LocalEngine e;
  const DocId doc = e.open_ok(write_file("count-1000.pdf", counted_pdf(1000))).id;
  auto lanes = velmo::pdf::make_lanes<EngineRequest>();
  auto [count_sender, count] = answer_slot<std::uint64_t>();
  ASSERT_FALSE(lanes.lane1.send(request::WordCount{doc, std::move(count_sender)}));
  // Asked after the count, on the same lane.
  auto [text_sender, page_text] = answer_slot<Json>();
  ASSERT_FALSE(lanes.lane1.send(request::PageText{doc, 5, std::move(text_sender)}));

  ASSERT_TRUE(serve_next_request(e.engine, lanes.receiver));  // the count's first turn
  EXPECT_FALSE(count.ready());
  auto [render_sender, render] = answer_slot<Bytes>();
  // lane0 is served ahead of lane1, so this render, sent last, also passes the page text that was
  // waiting before it.
  ASSERT_FALSE(lanes.lane0.send(request::Render{doc, 3, 200, false, std::chrono::steady_clock::now(), std::move(render_sender)}));
  ASSERT_TRUE(serve_next_request(e.engine, lanes.receiver));
  ASSERT_TRUE(render.ready()) << "the render comes next, ahead of the count's next turn";
  EXPECT_TRUE(*render.got) << render.got->error();
  EXPECT_FALSE(count.ready());
  ASSERT_TRUE(serve_next_request(e.engine, lanes.receiver));
  ASSERT_TRUE(page_text.ready()) << "the page text queued behind the count's first turn comes before its second";
  EXPECT_TRUE(*page_text.got) << page_text.got->error();
  EXPECT_FALSE(count.ready());

  // Starts at 1 for the turn served before the render. The limit of twice the expected turns ends
  // the loop for a count that keeps starting over, so the checks below fail instead of the test
  // running on.
  std::size_t turns = 1;
  while (!count.ready() && turns < 2 * turns_for(1000)) {
    ASSERT_TRUE(serve_next_request(e.engine, lanes.receiver));
    ++turns;
  }
  ASSERT_TRUE(count.ready());
  EXPECT_EQ(turns, turns_for(1000));
  ASSERT_TRUE(*count.got) << count.got->error();
  EXPECT_EQ(**count.got, words_of_pages(1000));
}

// The real engine thread: a main-view render sent while a count of 1,000
// full pages runs is answered while the count still runs.
TEST(WordCountTurns, OnTheEngineThreadARenderOvertakesARunningCount) {
  auto started = start_engine({pdfium_folder(), versions_dir(), qpdf_program()});
  ASSERT_TRUE(started) << started.error();
  EngineHandle& engine = **started;
  // Each ' operator moves down one line of 8 points and shows its string of 14 words, so a page
  // holds 40 * 14 = 560 words and the document 560000. The pages are this full so that the count
  // outlasts the two calls made while it runs.
  std::string words = "BT /F1 6 Tf 8 TL 20 780 Td ";
  for (int line = 0; line < 40; ++line) words += "(the quick brown fox jumps over the lazy dog again and again and again) ' ";
  words += "ET";
  auto opened = engine_open(engine, write_file("count-full.pdf", pdf_with_pages(std::vector<PageSpec>(1000, {words}))),
                            std::nullopt);
  ASSERT_TRUE(opened) << opened.error();
  auto [count_sender, count] = answer_slot<std::uint64_t>();
  ASSERT_TRUE(engine.send(request::WordCount{opened->id, std::move(count_sender)}));
  // Queued behind the count's first turn: once it is answered, the count has begun.
  auto text = engine.call<Json>([&](Reply<Json> r) { return EngineRequest(request::PageText{opened->id, 1, std::move(r)}); });
  ASSERT_TRUE(text) << text.error();
  ASSERT_FALSE(count.ready()) << "the page text waited for the whole count";
  auto render = engine.call<Bytes>([&](Reply<Bytes> r) {
    return EngineRequest(request::Render{opened->id, 500, 800, false, std::chrono::steady_clock::now(), std::move(r)});
  });
  ASSERT_TRUE(render) << render.error();
  EXPECT_FALSE(count.ready()) << "the render waited for the whole count";
  const EngineResult<std::uint64_t>& counted = count.wait();
  ASSERT_TRUE(counted) << counted.error();
  EXPECT_EQ(*counted, 1000u * 40 * 14);
  // The engine thread lets the document go now, while the test waits, rather
  // than after the test, when the next tests use PDFium on this thread.
  close_doc(engine, opened->id);
  // The call waits for its answer, and the error shows that the engine thread has already dealt
  // with the close.
  auto closed = engine.call<DocState>([&](Reply<DocState> r) { return EngineRequest(request::State{opened->id, std::move(r)}); });
  EXPECT_EQ(closed.error(), "document is closed");
}

TEST(WordCountTurns, AnEditBetweenTurnsStartsTheCountOverOnTheEditedDocument) {
  LocalEngine e;
  const DocId doc = e.open_ok(write_file("count-edit.pdf", counted_pdf(40))).id;
  Answer<std::uint64_t> count = begin_count(e, doc);
  ASSERT_FALSE(count.ready());
  // Reading requests between turns change nothing: the count goes on.
  auto render = serve_alone<Bytes>(e, [&](Reply<Bytes> r) {
    return request::Render{doc, 12, 100, false, std::chrono::steady_clock::now(), std::move(r)};
  });
  auto state = serve_alone<DocState>(e, [&](Reply<DocState> r) { return request::State{doc, std::move(r)}; });
  ASSERT_TRUE(render.ready() && *render.got && state.ready() && *state.got);
  // With the first turn served by begin_count, two turns are done after this and 2 *
  // kWordCountPagesPerTurn pages are counted.
  ASSERT_TRUE(e.serve_next_turn());
  ASSERT_FALSE(count.ready());
  // Page 3 goes after the first turns counted it. A count that went on would
  // keep its words and miss those of the page that moved into the counted
  // ones' place.
  auto deletion = edit::read_edit(*velmo::json::parse_strict(R"({"kind":"delete","uids":[3]})"));
  ASSERT_TRUE(deletion);
  auto edited = serve_alone<DocState>(e, [&](Reply<DocState> r) { return request::Edit{doc, std::move(*deletion), std::move(r)}; });
  ASSERT_TRUE(edited.ready() && *edited.got);
  // Uid 3 is page 2 with 3 words, so the 226 words of 40 pages become 223.
  const std::uint64_t now = words_of_pages(40) - words_on(2);
  // What a count that resumed after the deletion would give: it keeps the words of page 2, while
  // old page 2 * kWordCountPagesPerTurn has slipped into the counted range and is skipped.
  const std::uint64_t mixed = words_of_pages(40) - words_on(2 * kWordCountPagesPerTurn);
  // If both pages held equally many words, the totals would match and the test could not tell a
  // restart from a resumed count. That happens when 2 * kWordCountPagesPerTurn leaves 2 on
  // division by 11, as with 1 or 12 pages a turn.
  ASSERT_NE(now, mixed);
  const std::size_t turns = finish_count(e, count);
  ASSERT_TRUE(count.ready());
  ASSERT_TRUE(*count.got) << count.got->error();
  EXPECT_EQ(**count.got, now);
  EXPECT_EQ(turns, turns_for(39)) << "the count started over after the edit";
  auto one_go = text::count_doc_words(e.session(doc).pdf, e.session(doc).handle());
  EXPECT_EQ(one_go.value_or(0), now);
}

// The save goes to another file and the words stay the same, yet the count begins again: what
// matters is the kind of request, not whether the pages changed.
TEST(WordCountTurns, ASaveBetweenTurnsAlsoStartsItOver) {
  LocalEngine e;
  const DocId doc = e.open_ok(write_file("count-save.pdf", counted_pdf(30))).id;
  Answer<std::uint64_t> count = begin_count(e, doc);
  ASSERT_FALSE(count.ready());
  auto saved = serve_alone<DocState>(
      e, [&](Reply<DocState> r) { return request::Save{doc, files_dir() / "count-saved.pdf", true, true, std::move(r)}; });
  ASSERT_TRUE(saved.ready() && *saved.got) << (saved.got && !*saved.got ? saved.got->error() : "");
  // Without a restart this would be one less, as begin_count took the first turn.
  EXPECT_EQ(finish_count(e, count), turns_for(30)) << "every page counted again after the save";
  ASSERT_TRUE(count.ready());
  EXPECT_EQ(count.got->value_or(0), words_of_pages(30));
}

TEST(WordCountTurns, ACloseBetweenTurnsAnswersDocumentIsClosed) {
  LocalEngine e;
  const DocId doc = e.open_ok(write_file("count-close.pdf", counted_pdf(30))).id;
  Answer<std::uint64_t> count = begin_count(e, doc);
  ASSERT_FALSE(count.ready());
  e.close(doc);
  EXPECT_EQ(finish_count(e, count), 1u);
  ASSERT_TRUE(count.ready());
  ASSERT_FALSE(*count.got);
  EXPECT_EQ(count.got->error(), "document is closed");
  EXPECT_TRUE(e.engine.next_turns.empty());
}

// Checks the rule that decides whether a running count starts over: the document's id for a
// request that may change it, nullopt otherwise. The reply slots are left empty since no request
// here is served.
TEST(WordCountTurns, OnlyRequestsThatMayChangeTheirDocumentCountAsChanges) {
  const Instant now = std::chrono::steady_clock::now();
  struct Case {
    EngineRequest request;
    std::optional<DocId> changed;
  };
  Case cases[] = {
      {request::Edit{4, {}, {}}, 4},
      {request::Save{4, std::nullopt, false, true, {}}, 4},
      {request::Close{4}, 4},
      {request::TextEditBegin{4, 1, {}, {}}, 4},
      {request::TextEditUpdate{4, "x", {}}, 4},
      {request::TextEditEnd{4, {}}, 4},
      {request::Render{4, 1, 100, false, now, {}}, std::nullopt},
      {request::State{4, {}}, std::nullopt},
      {request::WordCount{4, {}}, std::nullopt},
      {request::FindText{4, "x", false, false, 0, 1, {}}, std::nullopt},
      {request::ExportText{4, "x.txt", {}}, std::nullopt},
      {request::NUp{4, 2, 1, false, {}}, std::nullopt},
      {request::Open{"x.pdf", std::nullopt, {}}, std::nullopt},
      {request::CompareDocs{4, 5, {}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(document_it_may_change(c.request), c.changed) << c.request.index();
}

// 20 pages whose 18th entry is not a page at all, as in a damaged file.
std::string pdf_with_broken_page() {
  // Entry n of the vector is object n + 1, so catalog, page tree and font are objects 1, 2 and 3.
  // The page tree stays empty until the loop has gathered its Kids list.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < 20; ++i) {
    // A good page takes this number and the next one for its contents, so page 0 is objects 4 and
    // 5. The broken entry takes a single number, 38 for i = 17, after which page 18 is 39 and 40.
    const std::size_t number = objects.size() + 1;
    kids += fmt::format("{} 0 R ", number);
    if (i == 17) {
      objects.push_back("(not a page)");
      continue;
    }
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                                  ">> >> /Contents {} 0 R >>",
                                  number + 1));
    objects.push_back(stream_object("", "BT /F1 12 Tf 72 700 Td (two words) Tj ET"));
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count 20 >>", kids);
  return pdf_from_objects(objects);
}

TEST(WordCountTurns, APageThatCannotLoadInALaterTurnIsNamed) {
  const std::string bytes = pdf_with_broken_page();
  auto loaded = velmo::pdfium::load_document(test_pdfium(), bytes);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(test_pdfium()->FPDF_GetPageCount(loaded->get()), 20) << "PDFium counts the broken entry";
  // The range starts after two full turns and must still include index 17, the broken entry, so 2
  // * kWordCountPagesPerTurn may be at most 17. The error counts pages from 1, hence page 18.
  auto alone = text::count_page_range_words(test_pdfium(), loaded->get(), 2 * kWordCountPagesPerTurn, 20);
  ASSERT_FALSE(alone);
  EXPECT_TRUE(alone.error().starts_with("page 18 could not be read: ")) << alone.error();
  LocalEngine e;
  auto opened = e.open(write_file("count-bad.pdf", bytes));
  ASSERT_TRUE(opened) << opened.error();
  auto count = e.call<std::uint64_t>([&](Reply<std::uint64_t> r) { return request::WordCount{opened->id, std::move(r)}; });
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error(), alone.error());
}

}  // namespace
}  // namespace ostrane::pdf
