// Marking for redaction, taking marks off and applying them through the page
// edit command on the real engine: each step's label, undo and redo through
// the history, the find cases on an A4 sheet and on a 36 × 24 in sheet
// turned a quarter (places checked against poppler's word boxes), and the
// applied result saved to a new file and read back with pdftotext and qpdf.
#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>

#include "velmo/doc/redact/redaction_marks.h"
#include "velmo/edit/jobs/clean_test_drawing.h"
#include "velmo/edit/jobs/redaction_jobs_find.h"
#include "velmo/markup/markup_change.h"
#include "velmo/pdf/page_text.h"

namespace velmo::edit {
namespace {

using namespace testing;
using doc::redact::RedactionMark;

constexpr const char* kA4 = "/MediaBox [0 0 595.28 841.89]";
// 36 × 24 in lying, turned a quarter so it shows upright.
constexpr const char* kSheetTurned = "/MediaBox [0 0 2592 1728] /Rotate 90";

// The text goes into a PDF literal string as it is, so parentheses or backslashes in it would need
// escaping by the caller. The position is the start of the baseline, measured from the bottom-left
// corner: y = 700 on the A4 sheet lies about 142 points below the top edge.
std::string line_at(double x, double y, const std::string& text, int size = 24) {
  return fmt::format("BT /F1 {} Tf {} {} Td ({}) Tj ET\n", size, x, y, text);
}

// The same line on an A4 sheet and on the turned sheet.
std::string two_sheets(const std::string& text) {
  // The A4 sheet is page 0 and the turned sheet page 1; the edits below address them by the uids 1
  // and 2.
  return pdf_with_pages({{line_at(72, 700, text), kA4}, {line_at(200, 1200, text, 48), kSheetTurned}});
}

// A drawing on the engine, with its redaction marks, redaction report and
// page text read back.
struct Drawing : EditTestDrawing {
  Drawing(const std::string& name, const std::string& bytes) : EditTestDrawing(name, bytes) {
    versions = "redact-versions";
  }

  // Reads the marks from the engine's document each time, so a test sees what an edit, undo or
  // redo left there. A failed read is recorded as a test failure, because the empty list returned
  // instead could pass for a page without marks.
  std::vector<RedactionMark> marks() {
    auto list = engine().with_doc<std::vector<RedactionMark>>(
        id, [](pdf::EngineDoc& d) { return doc::redact::redaction_marks_job(d); });
    EXPECT_TRUE(list) << (list ? "" : list.error());
    return list.value_or(std::vector<RedactionMark>{});
  }

  std::size_t marks_on_page(std::uint32_t page) {
    std::size_t n = 0;
    // The comparison adds 1 for a mark on the page and 0 for any other; pages count from 0 here,
    // unlike uids.
    for (const RedactionMark& m : marks()) n += m.page == page;
    return n;
  }

  std::optional<pdf::RedactionReport> report() {
    // The result holds an optional of its own: the job succeeds even when the document has no
    // report. The caller gets nullopt both then and when the job fails.
    auto r = engine().with_doc<std::optional<pdf::RedactionReport>>(
        id, [](pdf::EngineDoc& d) { return pdf::EngineResult<std::optional<pdf::RedactionReport>>(d.save.redaction); });
    return r.value_or(std::nullopt);
  }

  std::string page_text(std::uint32_t page) {
    auto text = engine().with_doc<std::string>(
        id, [page](pdf::EngineDoc& d) { return pdf::page_plain_text(d.pdf, d.handle(), page); });
    // A failed read gives an empty string, which also lacks any word searched for. A test that a
    // word is gone should therefore also look for one that stays.
    return text.value_or("");
  }
};

// A word's box as poppler reads it: [xMin, yMin, xMax, yMax] from the top-left
// corner of the page as shown.
std::vector<std::array<double, 4>> poppler_words(const fs::path& pdf, int page, const std::string& word) {
  // Both -f and -l get the same number, so just one page is read; poppler counts pages from 1.
  const std::string html =
      run_output(fmt::format("pdftotext -bbox -f {0} -l {0} '{1}' - 2>/dev/null", page, pdf.string())).second;
  // Groups 1 to 4 are the box and group 5 is the word. The raw string needs the delimiter re
  // because the expression itself contains a parenthesis followed by a quote, which would end a
  // plain one.
  static const std::regex entry(
      R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
  std::vector<std::array<double, 4>> out;
  // The word must equal poppler's whole word, case included, so a phrase with spaces is never
  // found in one piece.
  for (auto it = std::sregex_iterator(html.begin(), html.end(), entry); it != std::sregex_iterator(); ++it)
    if ((*it)[5] == word) out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  return out;
}

TEST(RedactionKinds, DrawnMarksAreOneStepAndUndoAndRedoHideAndShowThem) {
  Drawing d("redact-add", two_sheets("Secret plan"));
  // A rectangle of zero width covers nothing, so the item leaves nothing to mark.
  EXPECT_EQ(d.refused(R"({"kind":"addRedactions","items":[{"uid":1,"rects":[[10,10,0,20]],"label":null}]})"),
            "There is nothing to mark.");
  // The first item is valid and the second names an unknown page: the whole edit has to be
  // refused, not carried out in part.
  EXPECT_EQ(d.refused(R"({"kind":"addRedactions","items":[{"uid":1,"rects":[[10,10,5,5]],"label":null},)"
                      R"({"uid":99,"rects":[[10,10,5,5]],"label":null}]})"),
            "page not found");
  EXPECT_TRUE(d.marks().empty()) << "a refused item adds no mark for the others either";

  // The spaces around the label are trimmed, while its brackets stay.
  EXPECT_EQ(d.ok(R"({"kind":"addRedactions","items":[{"uid":1,"rects":[[70,120,90,30]],"label":"  [name] "}]})"),
            "Mark for redaction");
  auto marks = d.marks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].label, "[name]");
  EXPECT_TRUE(marks[0].id.starts_with("zk-")) << marks[0].id;
  // The rectangle comes back in the same display points it was given in, to within 0.01.
  EXPECT_NEAR(marks[0].rects[0][0], 70, 0.01);
  EXPECT_NEAR(marks[0].rects[0][1], 120, 0.01);

  // The step's label counts items, not rectangles: two items with three rectangles between them
  // make "Mark 2". With the mark from before, the document then holds three.
  EXPECT_EQ(d.ok(R"({"kind":"addRedactions","items":[{"uid":1,"rects":[[1,1,4,4]],"label":null},)"
                 R"({"uid":2,"rects":[[1,1,4,4],[20,20,4,4]],"label":null}]})"),
            "Mark 2 for redaction");
  EXPECT_EQ(d.marks().size(), 3u);
  // Going back returns the label of the step that is then the latest, and an empty string once no
  // step is left. Going forward returns the label of the step done again.
  EXPECT_EQ(d.travel(-1), "Mark for redaction");
  EXPECT_EQ(d.marks().size(), 1u);
  EXPECT_EQ(d.travel(-1), "");
  EXPECT_TRUE(d.marks().empty());
  EXPECT_EQ(d.travel(1), "Mark for redaction");
  EXPECT_EQ(d.travel(1), "Mark 2 for redaction");
  EXPECT_EQ(d.marks().size(), 3u);
}

TEST(RedactionKinds, UnmarkAndUnmarkAllHideMarksUntilUndone) {
  // A Redact annotation without a name, from another program.
  std::string with_redact = pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      fmt::format("<< /Type /Page /Parent 2 0 R {} /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R "
                  "/Annots [6 0 R] >>",
                  kA4),
      stream_object("", line_at(72, 700, "Secret plan")),
      "<< /Type /Annot /Subtype /Redact /Rect [70 690 160 730] /OverlayText ( WITHHELD ) >>",
  });
  Drawing d("redact-unmark", with_redact);
  auto marks = d.marks();
  ASSERT_EQ(marks.size(), 1u);
  // A mark without a name is addressed by # and a number, here 0 for the page's single annotation.
  EXPECT_EQ(marks[0].id, "#0");
  // The label is read from the annotation's overlay text, trimmed of its spaces.
  EXPECT_EQ(marks[0].label, "WITHHELD");

  // In turn: no number after the #, signs instead of plain digits, a number past the single mark,
  // and a name no mark has. None of them may fall back to mark 0. The doubled braces are fmt's way
  // of writing single ones.
  for (const char* id : {"#x", "#+-0", "#1", "zk-nothing"})
    EXPECT_EQ(d.refused(fmt::format(R"({{"kind":"unmark","uid":1,"id":"{}"}})", id)),
              "That mark isn't on the page any more.")
        << id;
  EXPECT_EQ(d.ok(R"({"kind":"unmark","uid":1,"id":"#0"})"), "Unmark");
  EXPECT_TRUE(d.marks().empty());
  EXPECT_EQ(d.travel(-1), "");
  // The mark is the same one, but its id is no longer #0, so an id read before the unmark can't be
  // used after the undo.
  marks = d.marks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_TRUE(marks[0].id.starts_with("zk-")) << "the nameless mark keeps the name it was given: " << marks[0].id;

  EXPECT_EQ(d.ok(R"({"kind":"addRedactions","items":[{"uid":1,"rects":[[300,300,20,20]],"label":null}]})"),
            "Mark for redaction");
  // The count covers the restored mark from the other program and the one just drawn.
  EXPECT_EQ(d.ok(R"({"kind":"removeRedactions"})"), "Unmark 2");
  EXPECT_TRUE(d.marks().empty());
  // Marks hidden by the step above no longer count, either for removing or for applying.
  EXPECT_EQ(d.refused(R"({"kind":"removeRedactions"})"), "There are no redaction marks.");
  EXPECT_EQ(d.refused(R"({"kind":"applyRedactions","color":[0,0,0],"clean":false})"),
            "There are no redaction marks.");
  // The two refused edits left no step in the history, so one undo reaches the state before
  // "Unmark 2".
  EXPECT_EQ(d.travel(-1), "Mark for redaction");
  EXPECT_EQ(d.marks().size(), 2u);
  EXPECT_EQ(d.travel(1), "Unmark 2");
  EXPECT_TRUE(d.marks().empty());
}

// With an empty error the find has to succeed and leave per_page marks on both sheets. Otherwise
// the edit has to be refused, and per_page isn't looked at.
struct FindCase {
  std::string name;
  std::string line;
  std::string find;                  // the find member
  std::size_t per_page = 0;          // marks on each of the two sheets
  std::string error;                 // or the refusal
};

TEST(FindAndRedact, WordsExpressionsAndPatternsOnAnA4AndATurnedSheet) {
  // Some rules show only when cases are compared. Words are trimmed before the search, so " secret
  // " finds two. Blank words still let the patterns run, but a blank expression is refused even
  // with a pattern chosen. Whole words has no effect on an expression. The date pattern minds case
  // whatever matchCase says, so "3 march 2024" isn't counted. The nine digits of "100 000 001" fit
  // both tfn and phone, yet give one mark.
  const std::vector<FindCase> cases = {
      {"words any case", "Secret plan, secret PLAN", R"("query":" secret ","regex":false,"matchCase":false,"wholeWord":true,"patterns":[])", 2, ""},
      {"words match case", "Secret plan, secret PLAN", R"("query":"secret","regex":false,"matchCase":true,"wholeWord":true,"patterns":[])", 1, ""},
      {"whole words", "plan planning", R"("query":"plan","regex":false,"matchCase":false,"wholeWord":true,"patterns":[])", 1, ""},
      {"parts of words", "plan planning", R"("query":"plan","regex":false,"matchCase":false,"wholeWord":false,"patterns":[])", 2, ""},
      {"expression ignores whole words", "plan planning", R"("query":"pl[a-z]+","regex":true,"matchCase":false,"wholeWord":true,"patterns":[])", 2, ""},
      {"expression case", "Plan planning", R"("query":"pl[a-z]+","regex":true,"matchCase":true,"wholeWord":false,"patterns":[])", 1, ""},
      {"empty match", "plan", R"("query":"x*","regex":true,"matchCase":false,"wholeWord":false,"patterns":[])", 0,
       "That expression matches nothing at all (an empty match), so there is nothing to mark."},
      {"blank expression", "plan", R"("query":"  ","regex":true,"matchCase":false,"wholeWord":false,"patterns":["email"])", 0,
       "Type a regular expression."},
      {"bad expression", "plan", R"("query":"(","regex":true,"matchCase":false,"wholeWord":false,"patterns":[])", 0,
       "Not a valid regular expression: missing closing parenthesis"},
      {"blank words run the patterns only", "Due 3 March 2024 or 14/12/26, not 3 march 2024",
       R"("query":"  ","regex":false,"matchCase":false,"wholeWord":true,"patterns":["date"])", 2, ""},
      {"card passing Luhn", "Card 4000 0000 0000 0002", R"("query":"","regex":false,"matchCase":false,"wholeWord":true,"patterns":["card"])", 1, ""},
      {"card failing Luhn", "Card 4000 0000 0000 0003", R"("query":"","regex":false,"matchCase":false,"wholeWord":true,"patterns":["card"])", 0,
       "Nothing was found to redact. Try other words, another expression or other patterns."},
      {"tax file number", "TFN 100 000 001 or 100 000 002", R"("query":"","regex":false,"matchCase":false,"wholeWord":true,"patterns":["tfn"])", 1, ""},
      {"business number", "ABN 10 000 000 000 or 01 234 567 890", R"("query":"","regex":false,"matchCase":false,"wholeWord":true,"patterns":["abn"])", 1, ""},
      {"phone digits", "Call 1234 5678 or 123 4567", R"("query":"","regex":false,"matchCase":false,"wholeWord":true,"patterns":["phone"])", 1, ""},
      {"same place twice is one mark", "TFN 100 000 001", R"("query":"","regex":false,"matchCase":false,"wholeWord":true,"patterns":["tfn","phone","tfn"])", 1, ""},
      {"email", "Mail jane.doe@example.com now", R"("query":"","regex":false,"matchCase":false,"wholeWord":true,"patterns":["email"])", 1, ""},
      {"nothing found", "plan", R"("query":"absent","regex":false,"matchCase":false,"wholeWord":true,"patterns":[])", 0,
       "Nothing was found to redact. Try other words, another expression or other patterns."},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens a new drawing, so marks of one case can't add to the counts of the next.
    Drawing d("redact-find", two_sheets(c.line));
    const std::string edit = R"({"kind":"findAndRedact","find":{)" + c.find + R"(},"label":null})";
    if (!c.error.empty()) {
      // Only the beginning of the message is compared, so wording that follows it may differ.
      EXPECT_TRUE(d.refused(edit).starts_with(c.error));
      EXPECT_TRUE(d.marks().empty());
      continue;
    }
    // The line stands on both sheets, so a per_page of 2 has to give "Mark 4 for redaction", all
    // in one step.
    const std::size_t total = 2 * c.per_page;
    EXPECT_EQ(d.ok(edit), total == 1 ? "Mark for redaction" : fmt::format("Mark {} for redaction", total));
    EXPECT_EQ(d.marks_on_page(0), c.per_page);
    EXPECT_EQ(d.marks_on_page(1), c.per_page);
  }
}

// The mark of a found word covers the word where poppler sees it, on the
// upright A4 sheet and on the sheet shown turned.
TEST(FindAndRedact, MarksSitOnTheWordsAsPopplerPlacesThem) {
  for (const char* word : {"secret", "4000 0000 0000 0002"}) {
    SCOPED_TRACE(word);
    // The space tells the card number, found by its pattern, from the plain word, found by the
    // search. This way both routes to a rectangle are held against poppler.
    const bool pattern = std::string(word).find(' ') != std::string::npos;
    Drawing d("redact-place", two_sheets(pattern ? "Card 4000 0000 0000 0002" : "Top secret plan"));
    const std::string find = pattern ? R"("query":"","regex":false,"matchCase":false,"wholeWord":true,"patterns":["card"])"
                                     : R"("query":"secret","regex":false,"matchCase":false,"wholeWord":true,"patterns":[])";
    d.ok(R"({"kind":"findAndRedact","find":{)" + find + R"(},"label":null})");
    const auto marks = d.marks();
    ASSERT_EQ(marks.size(), 2u);
    for (const RedactionMark& mark : marks) {
      // Characters are joined while each one's centre lies within the line
      // so far as shown: on the turned sheet a found pattern keeps one box
      // per character, the words' boxes from PDFium's search stay whole.
      ASSERT_FALSE(mark.rects.empty());
      if (!pattern || mark.page == 0) EXPECT_EQ(mark.rects.size(), 1u);
      // Joins the mark's rectangles into the one box around them. They are x, y, width and height,
      // so the far edges are worked out first: [10,5,4,8] and [14,5,4,8] reach from 10 to 18 and
      // give [10,5,8,8].
      std::array<float, 4> r = mark.rects[0];
      for (const auto& b : mark.rects) {
        const float x0 = std::min(r[0], b[0]), y0 = std::min(r[1], b[1]);
        const float x1 = std::max(r[0] + r[2], b[0] + b[2]), y1 = std::max(r[1] + r[3], b[1] + b[3]);
        r = {x0, y0, x1 - x0, y1 - y0};
      }
      // poppler splits the card number into its four groups.
      const auto first = poppler_words(d.path, static_cast<int>(mark.page) + 1, pattern ? "4000" : "secret");
      // For the plain word both lists are the same, and the start and end are taken from one box.
      // For the card number the start comes from the group 4000 and the end from 0002.
      const auto last = poppler_words(d.path, static_cast<int>(mark.page) + 1, pattern ? "0002" : "secret");
      ASSERT_FALSE(first.empty());
      ASSERT_FALSE(last.empty());
      const auto& a = first.front();
      const auto& b = last.back();
      // The boxes of turned pages run down the sheet: compare the long side.
      const bool upright = mark.page == 0;
      // The mark is x, y, width and height, but poppler's box is two corners, hence the sums on
      // this side only. On the turned sheet the line runs along y, so index 1 and the height take
      // the place of index 0 and the width.
      const double lo = upright ? r[0] : r[1], hi = upright ? r[0] + r[2] : r[1] + r[3];
      const double word_lo = upright ? a[0] : a[1], word_hi = upright ? b[2] : b[3];
      EXPECT_NEAR(lo, word_lo, 2.5) << "mark page " << mark.page;
      EXPECT_NEAR(hi, word_hi, 2.5) << "mark page " << mark.page;
      // Across the line the mark holds the middle of poppler's box.
      const double across_lo = upright ? r[1] : r[0], across_hi = upright ? r[1] + r[3] : r[0] + r[2];
      const double middle = upright ? (a[1] + a[3]) / 2 : (a[0] + a[2]) / 2;
      // Only the middle has to lie inside, so the mark may be taller or shorter than poppler's box
      // without failing.
      EXPECT_LT(across_lo, middle);
      EXPECT_GT(across_hi, middle);
    }
  }
}

TEST(FindAndRedact, ThreePlacesFoundAreOneStepThatOneUndoTakesOff) {
  Drawing d("redact-three", pdf_with_pages({{line_at(72, 700, "secret") + line_at(72, 600, "Secret SECRET"), kA4}}));
  // A mark drawn beforehand shows that the undo takes off the three found ones and no more: 1 + 3
  // = 4, and back to 1.
  d.ok(R"({"kind":"addRedactions","items":[{"uid":1,"rects":[[300,300,20,20]],"label":null}]})");
  EXPECT_EQ(d.ok(R"({"kind":"findAndRedact","find":{"query":"secret","regex":false,"matchCase":false,)"
                 R"("wholeWord":true,"patterns":[]},"label":null})"),
            "Mark 3 for redaction");
  EXPECT_EQ(d.marks().size(), 4u);
  EXPECT_EQ(d.travel(-1), "Mark for redaction");
  EXPECT_EQ(d.marks().size(), 1u);
  EXPECT_EQ(d.travel(1), "Mark 3 for redaction");
  EXPECT_EQ(d.marks().size(), 4u);
}

TEST(FindAndRedact, AMatchAcrossTwoLinesGivesOneRectanglePerLine) {
  Drawing d("redact-lines", pdf_with_pages({{line_at(72, 700, "Ref 1234") + line_at(72, 660, "5678 end"), kA4}}));
  // Inside the raw string the two backslashes are JSON's escape for one, so the expression is
  // 1234\s+5678. Its \s+ has to match whatever separates the two lines in the page's text.
  EXPECT_EQ(d.ok(R"({"kind":"findAndRedact","find":{"query":"1234\\s+5678","regex":true,"matchCase":false,)"
                 R"("wholeWord":false,"patterns":[]},"label":"ID"})"),
            "Mark for redaction");
  const auto marks = d.marks();
  ASSERT_EQ(marks.size(), 1u);
  ASSERT_EQ(marks[0].rects.size(), 2u);
  // Display y grows downwards, so the first rectangle belongs to the upper line. Its bottom edge
  // may pass the top of the second by less than one point.
  EXPECT_LT(marks[0].rects[0][1] + marks[0].rects[0][3], marks[0].rects[1][1] + 1);
  EXPECT_EQ(marks[0].label, "ID");
}

TEST(FindAndRedact, CheckDigitRules) {
  struct Rule {
    RedactPattern pattern;
    std::string text;
    bool accepted;
  };
  // For the card, Luhn doubles the leading 4 to 8, and 8 + 2 = 10 passes where 8 + 3 = 11 fails.
  // The eleven zeros sum to 0, which Luhn alone would pass, yet they are refused. The tax file
  // number weighs its first digit by 1 and its ninth by 10: 1 + 10 = 11 divides by 11, 1 + 20 = 21
  // doesn't. The business number takes 1 from the first digit, so 10 000 000 000 sums to 0, which
  // divides by 89. Email and date matches are accepted without any check digit.
  const std::vector<Rule> rules = {
      {RedactPattern::card, "4000 0000 0000 0002", true},  {RedactPattern::card, "4000 0000 0000 0003", false},
      {RedactPattern::card, "4000-0000-0000-0002", true},  {RedactPattern::card, "000 000 000 00", false},
      {RedactPattern::tfn, "100 000 001", true},           {RedactPattern::tfn, "100 000 002", false},
      {RedactPattern::tfn, "10000007", false},             {RedactPattern::tfn, "10000009", false},
      {RedactPattern::abn, "10 000 000 000", true},        {RedactPattern::abn, "01 234 567 890", false},
      {RedactPattern::abn, "51 824 753 556", true},        {RedactPattern::abn, "51 824 753 557", false},
      {RedactPattern::phone, "1234 5678", true},           {RedactPattern::phone, "123 4567", false},
      {RedactPattern::email, "a@b.cc", true},              {RedactPattern::date, "3 March 2024", true},
  };
  for (const Rule& r : rules) EXPECT_EQ(pattern_accepts(r.pattern, r.text), r.accepted) << r.text;
}

TEST(ApplyRedactions, TheMarkedWordIsGoneFromTheSavedFileAndUndoBringsItBack) {
  Drawing d("redact-apply", two_sheets("Top secret plan"));
  d.ok(R"({"kind":"findAndRedact","find":{"query":"secret","regex":false,"matchCase":false,"wholeWord":true,)"
       R"("patterns":[]},"label":"WITHHELD"})");
  ASSERT_EQ(d.marks().size(), 2u);
  EXPECT_EQ(d.ok(R"({"kind":"applyRedactions","color":[0,0,0],"clean":false})"), "Apply redactions");
  const auto report = d.report();
  ASSERT_TRUE(report);
  // The report counts both sheets' marks; traces at 0 means the check came upon no marked word
  // left over.
  EXPECT_EQ(report->marks, 2u);
  EXPECT_EQ(report->traces, 0u);
  EXPECT_FALSE(report->cleaned);
  EXPECT_EQ(report->original, d.path.string());
  EXPECT_TRUE(d.marks().empty()) << "applied marks are no longer marks";
  EXPECT_EQ(d.page_text(0).find("secret"), std::string::npos);
  // The word beside the mark has to survive. It also proves the text was read at all, as page_text
  // gives an empty string on failure.
  EXPECT_NE(d.page_text(0).find("Top"), std::string::npos);

  EXPECT_EQ(d.travel(-1), "Mark 2 for redaction");
  EXPECT_NE(d.page_text(0).find("secret"), std::string::npos) << "undo brings the content back";
  // The report is part of the state that undo and redo move through, so it goes with the undo and
  // is back after the redo.
  EXPECT_FALSE(d.report()) << "and the state before: never redacted";
  EXPECT_EQ(d.travel(1), "Apply redactions");
  EXPECT_EQ(d.page_text(0).find("secret"), std::string::npos);
  ASSERT_TRUE(d.report());

  // The result goes to a name of its own beside the drawing, so that the drawing's file can be
  // compared at the end.
  const fs::path dest = d.path.parent_path() / "redact-apply-redacted.pdf";
  auto saved = d.save_as(dest);
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_TRUE(saved->redaction);
  // Besides the report made when applying, the save adds a result for the written file. Both
  // levels can be empty, so each is asserted before it is read.
  ASSERT_TRUE(saved->redaction->file);
  EXPECT_EQ(saved->redaction->file->traces, 0u);
  EXPECT_FALSE(saved->redaction->file->error) << saved->redaction->file->error.value_or("");

  const std::string text = run_output("pdftotext '" + dest.string() + "' - 2>&1").second;
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  // The words on either side of the removed one have to be in the new file too; an empty or failed
  // extraction would otherwise pass the check above.
  EXPECT_NE(text.find("Top"), std::string::npos) << text;
  EXPECT_NE(text.find("plan"), std::string::npos) << text;
  EXPECT_NE(text.find("WITHHELD"), std::string::npos) << "the label is printed in the box: " << text;
  // The --qdf form writes streams uncompressed, and disabling object streams puts every object in
  // the open. A plain search of the output then reaches text that would be hidden by compression
  // in the file itself.
  const std::string qdf = run_output("qpdf --qdf --object-streams=disable '" + dest.string() + "' - 2>&1").second;
  EXPECT_EQ(qdf.find("secret"), std::string::npos) << "no stream of the file holds the word";
  // qpdf exits with 0 only when it has neither errors nor warnings. The shell prints that status,
  // as the check's own output is thrown away.
  EXPECT_EQ(run_output("qpdf --check '" + dest.string() + "' >/dev/null 2>&1; echo $?").second, "0\n");
  EXPECT_NE(slurp(d.path).find("secret"), std::string::npos) << "the original is left as it was";
}

TEST(ApplyRedactions, MarkupsUnderAMarkGoWithTheContent) {
  // A square annotation the app reads as a markup, over the marked word, and
  // one far away.
  std::string bytes = pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      fmt::format("<< /Type /Page /Parent 2 0 R {} /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R "
                  "/Annots [6 0 R 7 0 R] >>",
                  kA4),
      stream_object("", line_at(72, 700, "Top secret plan")),
      "<< /Type /Annot /Subtype /Square /Rect [110 690 170 730] /C [1 0 0] /Contents (about the secret) /NM (m-1) >>",
      "<< /Type /Annot /Subtype /Square /Rect [300 100 360 160] /C [1 0 0] /Contents (elsewhere) /NM (m-2) >>",
  });
  // In 24 point Helvetica the marked word runs from about x = 120 to 185, while the first square
  // covers 110 to 170. It overlaps the mark without enclosing it, and that is enough for it to go.
  // The second square starts at x = 300, far lower on the page.
  Drawing d("redact-markups", bytes);
  std::size_t before = 0;
  {
    // The lock is held just for this count and let go at the end of the block, before the edits
    // below change the same session.
    std::lock_guard lock(d.sessions.lock);
    before = markup::find_session(d.sessions, d.id)->store.markups.size();
  }
  ASSERT_EQ(before, 2u);
  d.ok(R"({"kind":"findAndRedact","find":{"query":"secret","regex":false,"matchCase":false,"wholeWord":true,)"
       R"("patterns":[]},"label":null})");
  auto change = d.edit(R"({"kind":"applyRedactions","color":[255,255,255],"clean":false})");
  ASSERT_TRUE(change) << change.error();
  // The markups are read through a reference into the session, so the lock stays held until the
  // test ends.
  std::lock_guard lock(d.sessions.lock);
  const auto& markups = markup::find_session(d.sessions, d.id)->store.markups;
  ASSERT_EQ(markups.size(), 1u);
  // Joining the two fields lets the annotation's contents land in either one; what matters is that
  // the far square is the one left.
  EXPECT_EQ(markups[0].comment + markups[0].text, "elsewhere");
}

}  // namespace
}  // namespace velmo::edit
