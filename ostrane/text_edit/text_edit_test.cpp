// In-place text editing through the engine's requests: the blocks a page
// offers, beginning, updating and ending an edit with its history step,
// installed-font matching through fontconfig, text over scans, and the saved
// file read back with poppler.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <regex>

#include <fmt/format.h>

#include "ostrane/edit/edit_model_test_support.h"
#include "ostrane/pdf/engine/engine_test_support.h"
#include "ostrane/text_edit/apply_text_edit.h"
#include "ostrane/text_edit/font_match.h"
#include "ostrane/text_edit/text_blocks.h"
#include "ostrane/text_edit/text_edit_session.h"
#include "velmo/edit/text_edit/arabic_line_test_support.h"
#include "velmo/edit/text_edit/spaceless_font_test_support.h"
#include "velmo/edit/text_edit/substitute_fonts.h"
#include "velmo/text/code_points.h"
#include "velmo/text/utf8.h"

namespace ostrane::text_edit {
namespace {

using namespace pdf::testing;
using edit::testing::edit_ok;
using pdf::DocId;
using pdf::Json;
using pdf::Reply;
namespace request = pdf::request;

// One text object per line, in Helvetica (the fixture's /F1).
std::string text_at(const std::string& text, float x, float y, float size = 12) {
  return fmt::format("BT /F1 {} Tf 1 0 0 1 {} {} Tm ({}) Tj ET\n", size, x, y, text);
}

struct Editor {
  LocalEngine local;
  DocId doc = 0;
  pdf::PageUid uid = 0;

  explicit Editor(const std::string& bytes, const std::string& name = "edit.pdf") {
    auto state = local.open_ok(write_file(name, bytes));
    doc = state.id;
    uid = state.pages.empty() ? 0 : state.pages[0].uid;
  }
  pdf::EngineResult<Json> blocks() {
    return local.call<Json>([&](Reply<Json> r) { return request::TextBlocks{doc, uid, std::move(r)}; });
  }
  pdf::EngineResult<Json> begin(const Json& objects) {
    auto list = objects.get<std::vector<std::uint32_t>>();
    return local.call<Json>([&](Reply<Json> r) { return request::TextEditBegin{doc, uid, list, std::move(r)}; });
  }
  pdf::EngineResult<pdf::TextEditUpdated> update(const std::string& text) {
    return local.call<pdf::TextEditUpdated>(
        [&](Reply<pdf::TextEditUpdated> r) { return request::TextEditUpdate{doc, text, std::move(r)}; });
  }
  pdf::EngineResult<pdf::DocState> end() {
    return local.call<pdf::DocState>([&](Reply<pdf::DocState> r) { return request::TextEditEnd{doc, std::move(r)}; });
  }
  // Begins on the first block of the page.
  Json begin_first() {
    auto listed = blocks();
    EXPECT_TRUE(listed && !listed->empty()) << (listed ? listed->dump() : listed.error());
    if (!listed || listed->empty()) return {};
    auto begun = begin((*listed)[0]["objects"]);
    EXPECT_TRUE(begun) << begun.error();
    return begun ? *begun : Json{};
  }
  Json update_ok(const std::string& text) {
    auto updated = update(text);
    EXPECT_TRUE(updated) << text << ": " << (updated ? "" : updated.error());
    return updated ? updated->layout : Json{};
  }
  // Saves a copy and gives poppler's reading of it.
  std::string saved_text(const std::string& name, const std::string& extra = "") {
    const auto path = files_dir() / name;
    auto saved = local.save(doc, path, true);
    EXPECT_TRUE(saved) << saved.error();
    return run_command(fmt::format("pdftotext {} -layout '{}' -", extra, path.string())).second;
  }
  pdf::DocSession& session() { return local.session(doc); }
};

std::string squeezed(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\s+)"), " ");
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

struct PopplerWord {
  double x0, y0, x1, y1;
  std::string text;
};

// Words as poppler's pdftotext -bbox reads them in the crop box as shown.
std::vector<PopplerWord> poppler_words(const fs::path& pdf) {
  const auto html = fs::path(pdf).replace_extension(".html");
  run_command(fmt::format("pdftotext -cropbox -bbox '{}' '{}'", pdf.string(), html.string()));
  std::ifstream in(html);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::vector<PopplerWord> out;
  const std::regex word(R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
    out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
  return out;
}

std::vector<std::uint32_t> objects_of(const Json& block) { return block["objects"].get<std::vector<std::uint32_t>>(); }

const PopplerWord* find_word(const std::vector<PopplerWord>& words, const std::string& text) {
  for (const auto& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

struct Sheet {
  std::string name, box;
  float x, y;  // where the text starts, page space
};
const Sheet kSheets[] = {
    {"A4", "/MediaBox [0 0 595 842]", 72, 700},
    {"A1", "/MediaBox [0 0 1684 2384]", 900, 300},
    {"36 x 24 in", "/MediaBox [0 0 2592 1728]", 2000, 100},
    {"offset media box", "/MediaBox [-300 200 300 1000]", -200, 600},
    {"crop box inside the media box", "/MediaBox [0 0 842 595] /CropBox [100 50 700 500]", 300, 200},
};

TEST(TextBlocks, LinesOfOneParagraphFormOneBlockWhoseBoxHoldsPopplersWords) {
  for (const Sheet& sheet : kSheets) {
    const std::string content = text_at("GATE VALVE", sheet.x, sheet.y) + text_at("SCHEDULE", sheet.x, sheet.y - 14) +
                                text_at("NOTES", sheet.x, sheet.y + 120);
    const std::string bytes = pdf_with_pages({{content, sheet.box}});
    Editor editor(bytes, "blocks.pdf");
    auto listed = editor.blocks();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 2u) << sheet.name << ": " << listed->dump();
    // Blocks come top first.
    EXPECT_EQ(objects_of((*listed)[0]), (std::vector<std::uint32_t>{2})) << sheet.name;
    EXPECT_EQ(objects_of((*listed)[1]), (std::vector<std::uint32_t>{0, 1})) << sheet.name;
    const auto words = poppler_words(write_file("blocks-bbox.pdf", bytes));
    const auto rect = (*listed)[1]["rect"].get<std::array<float, 4>>();
    for (const std::string w : {"GATE", "VALVE", "SCHEDULE"}) {
      const PopplerWord* word = find_word(words, w);
      ASSERT_TRUE(word) << sheet.name << " " << w;
      // The block box runs from 0.85 of the size above the first baseline to
      // 0.25 below the last: poppler's word boxes sit inside it within a point.
      EXPECT_GE(word->x0, rect[0] - 1) << sheet.name << " " << w;
      EXPECT_LE(word->x1, rect[0] + rect[2] + 1) << sheet.name << " " << w;
      EXPECT_GE(word->y0, rect[1] - 1.5) << sheet.name << " " << w;
      EXPECT_LE(word->y1, rect[1] + rect[3] + 1.5) << sheet.name << " " << w;
    }
    EXPECT_NEAR(rect[0], find_word(words, "GATE")->x0, 1) << sheet.name;
  }
}

TEST(TextBlocks, TurnedPagesListNothingAndRefuseAnEdit) {
  for (int rotation : {90, 180, 270}) {
    Editor editor(pdf_with_pages({{text_at("GATE VALVE", 72, 700), "/MediaBox [0 0 595 842] /Rotate " +
                                                                       std::to_string(rotation)}}));
    auto listed = editor.blocks();
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->dump(), "[]") << rotation;
    auto begun = editor.begin(Json::array({0}));
    ASSERT_FALSE(begun) << rotation;
    EXPECT_EQ(begun.error(), kRotatedPage);
    EXPECT_FALSE(editor.session().text_edit) << rotation;
  }
}

TEST(TextBlocks, OnlyUprightVisibleTopLevelTextIsOffered) {
  const std::string content =
      "BT /F1 12 Tf 1 0.001 0 1 72 700 Tm (KEPT) Tj ET\n"
      "BT /F1 12 Tf 1 0.002 0 1 72 600 Tm (SKEWED) Tj ET\n"
      "BT /F1 12 Tf -1 0 0 1 300 500 Tm (MIRRORED) Tj ET\n"
      "BT /F1 12 Tf 3 Tr 1 0 0 1 72 400 Tm (INVISIBLE) Tj ET\n"
      "BT /F1 12 Tf 1 0 0 1 72 300 Tm (   ) Tj ET\n";
  Editor editor(pdf_with_pages({{content, "/MediaBox [0 0 595 842]"}}));
  auto listed = editor.blocks();
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u) << listed->dump();
  EXPECT_EQ(objects_of((*listed)[0]), (std::vector<std::uint32_t>{0}));
}

TEST(TextEditSession, BeginGivesTheBlockTextWithHardBreaksAndCaretsOnPopplersLetters) {
  // A short line, then a wide one whose first word would have fitted after
  // it (a hard break), then a line wrapped from the wide one (a space).
  const std::string content =
      text_at("NOTES", 72, 700) + text_at("GATE VALVE SCHEDULE FOR PLANT", 72, 686) + text_at("ROOM 4", 72, 672);
  const std::string bytes = pdf_with_pages({{content, "/MediaBox [0 0 595 842]"}});
  Editor editor(bytes);
  const Json layout = editor.begin_first();
  EXPECT_EQ(layout["text"], "NOTES\nGATE VALVE SCHEDULE FOR PLANT ROOM 4");
  ASSERT_EQ(layout["lines"].size(), 3u);
  EXPECT_EQ(layout["lines"][0]["start"], 0);
  EXPECT_EQ(layout["lines"][0]["end"], 5);
  EXPECT_EQ(layout["lines"][1]["start"], 6);
  EXPECT_EQ(layout["lines"][1]["end"], 35);
  EXPECT_EQ(layout["lines"][2]["start"], 36);
  EXPECT_EQ(layout["lines"][1]["xs"].size(), 30u);
  EXPECT_EQ(layout["font"], "Helvetica");
  EXPECT_TRUE(layout["substitute"].is_null());
  EXPECT_TRUE(layout["fit"].is_null());
  const auto words = poppler_words(write_file("begin-bbox.pdf", bytes));
  const PopplerWord* valve = find_word(words, "VALVE");
  ASSERT_TRUE(valve);
  EXPECT_NEAR(layout["lines"][1]["xs"][5].get<double>(), valve->x0, 0.5);
  EXPECT_NEAR(layout["lines"][1]["xs"][10].get<double>(), valve->x1, 0.5);
  EXPECT_LE(layout["lines"][1]["top"].get<double>(), valve->y0 + 1);
  EXPECT_GE(layout["lines"][1]["bottom"].get<double>(), valve->y1 - 1);
  // While the page is edited it offers no blocks.
  EXPECT_EQ(editor.blocks()->dump(), "[]");
}

TEST(TextEditSession, TypedTextIsWhatPopplerReadsFromTheSavedFileWhereTheLayoutPutsIt) {
  for (const Sheet& sheet : kSheets) {
    const std::string content = text_at("GATE VALVE", sheet.x, sheet.y) + text_at("OTHER", sheet.x, sheet.y + 100);
    Editor editor(pdf_with_pages({{content, sheet.box}}), "typed.pdf");
    ASSERT_TRUE(editor.begin(Json::array({0}))) << sheet.name;
    const Json layout = editor.update_ok("GLOBE VALVE 42");
    ASSERT_EQ(layout["text"], "GLOBE VALVE 42") << sheet.name;
    auto state = editor.end();
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(state->undoLabel, std::optional<std::string>("Edit text")) << sheet.name;
    const auto path = files_dir() / "typed-saved.pdf";
    ASSERT_TRUE(editor.local.save(editor.doc, path, true));
    EXPECT_EQ(squeezed(run_command("pdftotext -layout '" + path.string() + "' -").second), "OTHER GLOBE VALVE 42")
        << sheet.name;
    const auto words = poppler_words(path);
    const PopplerWord* number = find_word(words, "42");
    ASSERT_TRUE(number) << sheet.name;
    const Json& line = layout["lines"][0];
    EXPECT_NEAR(line["xs"][12].get<double>(), number->x0, 0.75) << sheet.name;
    EXPECT_NEAR(line["xs"][14].get<double>(), number->x1, 0.75) << sheet.name;
    EXPECT_LE(line["top"].get<double>(), number->y0 + 1) << sheet.name;
    EXPECT_GE(line["bottom"].get<double>(), number->y1 - 1) << sheet.name;
  }
}

TEST(TextEditSession, EditingBackToTheStartLeavesNoStepAndTheFileAsItWas) {
  const std::string content = text_at("GATE VALVE", 72, 700);
  Editor editor(pdf_with_pages({{content, "/MediaBox [0 0 595 842]"}}));
  const std::string before = editor.saved_text("before.pdf");
  const Json begun = editor.begin_first();
  editor.update_ok("GATE VALVES AND PIPES");
  editor.update_ok(begun["text"].get<std::string>());
  auto state = editor.end();
  ASSERT_TRUE(state) << state.error();
  EXPECT_FALSE(state->canUndo);
  EXPECT_TRUE(state->steps.empty());
  EXPECT_EQ(editor.saved_text("after.pdf"), before);
}

TEST(TextEditSession, ManyUpdatesMakeOneStepThatUndoPutsBack) {
  Editor editor(pdf_with_pages({{text_at("GATE VALVE", 72, 700), "/MediaBox [0 0 595 842]"}}));
  editor.begin_first();
  for (const std::string text : {"G", "GL", "GLOBE", "GLOBE VALVE"}) editor.update_ok(text);
  auto state = editor.end();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->steps, (std::vector<std::string>{"Edit text"}));
  EXPECT_EQ(squeezed(editor.saved_text("edited.pdf")), "GLOBE VALVE");
  edit_ok(editor.local, editor.doc, R"({"kind":"undo"})");
  EXPECT_EQ(squeezed(editor.saved_text("undone.pdf")), "GATE VALVE");
}

TEST(TextEditSession, ObjectsFromBeforeAnotherEditAreRefused) {
  const std::string content = text_at("FIRST", 72, 700) + text_at("SECOND", 72, 500);
  Editor editor(pdf_with_pages({{content, "/MediaBox [0 0 595 842]"}}));
  auto listed = editor.blocks();
  ASSERT_TRUE(listed && listed->size() == 2u);
  const Json old_second = (*listed)[1]["objects"];
  editor.begin((*listed)[0]["objects"]);
  // Two paragraphs where there was one: the page's objects are renumbered.
  editor.update_ok("FIRST\nAND MORE");
  ASSERT_TRUE(editor.end());
  auto stale = editor.begin(old_second);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), kTextChanged);
  EXPECT_FALSE(editor.session().text_edit);
  auto fresh = editor.blocks();
  ASSERT_TRUE(fresh && fresh->size() == 2u) << (fresh ? fresh->dump() : fresh.error());
  EXPECT_TRUE(editor.begin((*fresh)[1]["objects"]));
}

TEST(TextEditSession, WithoutAnEditUpdateIsRefusedAndEndChangesNothing) {
  Editor editor(pdf_with_pages({{text_at("GATE", 72, 700), "/MediaBox [0 0 595 842]"}}));
  auto updated = editor.update("X");
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error(), kNoTextEdit);
  auto state = editor.end();
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->canUndo);
  editor.begin_first();
  ASSERT_TRUE(editor.end());
  EXPECT_EQ(editor.update("X").error(), kNoTextEdit);
}

TEST(TextEditSession, SavingOrAnotherEditEndsTheOpenEditFirst) {
  Editor editor(pdf_with_pages({{text_at("GATE", 72, 700), "/MediaBox [0 0 595 842]"}, {}}));
  editor.begin_first();
  editor.update_ok("GLOBE");
  EXPECT_EQ(squeezed(editor.saved_text("saved-while-editing.pdf")), "GLOBE");
  EXPECT_FALSE(editor.session().text_edit);
  editor.begin_first();
  editor.update_ok("BALL");
  const auto state = edit_ok(editor.local, editor.doc,
                                  fmt::format(R"({{"kind":"rotate","uids":[{}],"quarterTurns":1}})", editor.uid));
  EXPECT_EQ(state.steps, (std::vector<std::string>{"Edit text", "Edit text", "Rotate page"}));
}

TEST(FontMatch, TheFamilyRulesPickTheFaceAndFontconfigTheFile) {
  struct Case {
    std::string name;
    int flags, weight;
    std::string family, key;
  } cases[] = {
      {"ABCDEF+Georgia-BoldItalic", 32, 400, "Georgia", "georgiaz.ttf"},
      {"Georgia", 32, 700, "Georgia", "georgiab.ttf"},
      {"Courier-Times", 0, 400, "Courier New", "cour.ttf"},
      {"", 1, 400, "Courier New", "cour.ttf"},
      {"", 2, 400, "Times New Roman", "times.ttf"},
      {"", 0, 400, "Arial", "arial.ttf"},
      {"Tahoma-Italic", 64, 400, "Tahoma", "tahoma.ttf"},
      {"Calibri", 0, 400, "Calibri", "calibri.ttf"},
  };
  for (const Case& c : cases) {
    Editor editor(pdf_with_pages({{text_at("X", 72, 700), "/MediaBox [0 0 595 842]"}}));
    auto matched = match_installed_font(editor.session(), c.name, nullptr);
    if (c.flags || c.weight != 400) {
      // Flags and weight come from the font: check the rule table directly.
      const auto chosen = velmo::text_edit::choose_substitute(c.name, c.flags, c.weight).front();
      EXPECT_EQ(chosen.display, c.family) << c.name;
      EXPECT_EQ(chosen.file_name, c.key) << c.name;
      continue;
    }
    ASSERT_TRUE(matched) << c.name << ": " << matched.error();
    EXPECT_EQ(matched->family, c.family) << c.name;
    EXPECT_EQ(matched->cache_key, c.key) << c.name;
    EXPECT_TRUE(editor.session().fonts.contains(c.key)) << c.name;
  }
}

// A page in a subset font named like Georgia Bold Italic (weight 400, not
// embedded), with a Greek letter its encoding lacks: the substitute is
// Georgia's bold italic face as fontconfig finds it, embedded in the file.
TEST(FontMatch, AGeorgiaBoldItalicSubsetTakesFontconfigsBoldItalicGeorgia) {
  std::string bytes;
  bytes = pdf_from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                            "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Georgia-BoldItalic "
                            "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                            ">> /Contents 5 0 R >>",
                            stream_object("", text_at("GATE VALVE", 72, 700)),
                            "<< /Type /FontDescriptor /FontName /ABCDEF+Georgia-BoldItalic /Flags 98 /FontWeight 400 "
                            "/ItalicAngle -12 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 "
                            "/FontBBox [0 -200 1000 900] >>"});
  Editor editor(bytes, "georgia.pdf");
  const Json begun = editor.begin_first();
  EXPECT_EQ(begun["font"], "Georgia-BoldItalic");
  const Json layout = editor.update_ok("GATE VALVE \xce\xa9 12");  // Ω
  EXPECT_EQ(layout["substitute"], "Georgia");
  EXPECT_TRUE(editor.session().fonts.contains("georgiaz.ttf"));
  ASSERT_TRUE(editor.end());
  const auto path = files_dir() / "georgia-saved.pdf";
  ASSERT_TRUE(editor.local.save(editor.doc, path, true));
  EXPECT_EQ(squeezed(run_command("pdftotext '" + path.string() + "' -").second), "GATE VALVE \xce\xa9 12");
  // The embedded face is the file fontconfig matches to Georgia bold italic.
  const auto file = velmo::text_edit::installed_font_file({"Georgia", "Georgia", "georgiaz.ttf", true, true});
  ASSERT_TRUE(file);
  const std::string postscript = squeezed(run_command("fc-scan --format '%{postscriptname}' '" + *file + "'").second);
  const std::string fonts = run_command("pdffonts '" + path.string() + "'").second;
  EXPECT_NE(fonts.find(postscript), std::string::npos) << postscript << "\n" << fonts;
}

TEST(TextEditSession, CharactersNoFontCanWriteAreRefusedAndTheNextEditWorks) {
  Editor editor(pdf_with_pages({{text_at("GATE VALVE", 72, 700), "/MediaBox [0 0 595 842]"}}));
  const Json begun = editor.begin_first();
  for (const std::string bad : {std::string("GATE \xf4\x8f\xbf\xbd"),  // U+10FFFD, private use
                                std::string("\xcd\xb8 VALVE")}) {  // U+0378, unassigned
    auto refused = editor.update(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error(), kNotWritable) << bad;
    EXPECT_TRUE(editor.session().text_edit) << bad;
  }
  // The page editor sends the last accepted text again, and the edit goes on.
  editor.update_ok(begun["text"].get<std::string>());
  EXPECT_EQ(editor.update_ok("GLOBE VALVE")["text"], "GLOBE VALVE");
  ASSERT_TRUE(editor.end());
  EXPECT_EQ(squeezed(editor.saved_text("after-refusal.pdf")), "GLOBE VALVE");
}

// A paragraph set as pdflatex sets it: its font has no space glyph, and the
// gaps between words are TJ offsets on the first line and Td moves between
// one object per word on the second.
const std::vector<std::string> kPositionedLines = {"Hello, here is some text without a meaning.",
                                                   "td:Is this nonsense like that?"};
const char* kPositionedText = "Hello, here is some text without a meaning. Is this nonsense like that?";

std::string positioned_paragraph() {
  return velmo::text_edit::testing::spaceless_font_pdf(files_dir() / "positioned-source.pdf", kPositionedLines);
}

// Each word's first and last caret stops lie on poppler's box of that word.
void expect_carets_on_words(const Json& layout, const std::vector<PopplerWord>& words) {
  const std::u32string text = velmo::text::code_points_of(layout["text"].get<std::string>());
  for (const Json& line : layout["lines"]) {
    const auto start = line["start"].get<std::size_t>(), end = line["end"].get<std::size_t>();
    const auto xs = line["xs"].get<std::vector<double>>();
    ASSERT_EQ(xs.size(), end - start + 1) << line.dump();
    std::size_t word = start, seen = 0;
    for (std::size_t i = start; i <= end; ++i) {
      if (i < end && text[i] != U' ') continue;
      if (i > word) {
        std::string spelled;
        for (std::size_t k = word; k < i; ++k) velmo::text::append_utf8(spelled, text[k]);
        const PopplerWord* found = find_word(words, spelled);
        ASSERT_TRUE(found) << spelled;
        EXPECT_NEAR(xs[word - start], found->x0, 0.6) << "start of " << spelled;
        EXPECT_NEAR(xs[i - start], found->x1, 0.6) << "end of " << spelled;
        ++seen;
      }
      word = i + 1;
    }
    EXPECT_GT(seen, 0u);
  }
}

TEST(TextEditSession, WordGapsMadeByPositioningAreSpacesAndStaySpacesWhenLaidAgain) {
  const std::string bytes = positioned_paragraph();
  ASSERT_FALSE(bytes.empty());
  Editor editor(bytes, "positioned.pdf");
  const Json begun = editor.begin_first();
  ASSERT_EQ(begun["text"], kPositionedText);
  expect_carets_on_words(begun, poppler_words(files_dir() / "positioned.pdf"));

  // One letter the font has, typed at the end: the paragraph is laid again in
  // its own font, every gap still a gap.
  const std::string typed = std::string(kPositionedText) + "s";
  const Json laid = editor.update_ok(typed);
  EXPECT_EQ(laid["text"], typed);
  EXPECT_TRUE(laid["substitute"].is_null()) << laid.dump();
  ASSERT_TRUE(editor.end());
  const auto saved = files_dir() / "positioned-saved.pdf";
  ASSERT_TRUE(editor.local.save(editor.doc, saved, true));
  EXPECT_EQ(squeezed(run_command("pdftotext '" + saved.string() + "' -").second), typed);
  const auto words = poppler_words(saved);
  EXPECT_EQ(words.size(), 13u);
  // Laid again, the new words open for editing with the same spaces.
  auto listed = editor.blocks();
  ASSERT_TRUE(listed && listed->size() == 1u) << (listed ? listed->dump() : listed.error());
  auto again = editor.begin((*listed)[0]["objects"]);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(squeezed((*again)["text"].get<std::string>()), typed);
  expect_carets_on_words(*again, words);
}

// CJK characters, which Liberation lacks, are written in the Noto face that
// has them, and the saved file reads back with them; the same line then
// takes more of them.
TEST(TextEditSession, NewCjkCharactersAreWrittenInTheNotoFaceThatHasThem) {
  struct Case {
    const char* name;
    std::string first, again;
    const char* family;
  } cases[] = {
      {"CJK", "GATE VALVE \xe6\x97\xa5\xe6\x9c\xac", "GATE VALVE \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "Noto Sans CJK JP"},
      {"CJK alone", "\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac \xe8\xaa\x9e", "Noto Sans CJK JP"},
  };
  for (const Case& c : cases) {
    Editor editor(pdf_with_pages({{text_at("GATE VALVE", 72, 700), "/MediaBox [0 0 595 842]"}}),
                  std::string(c.name) + ".pdf");
    editor.begin_first();
    const Json laid = editor.update_ok(c.first);
    EXPECT_EQ(laid["substitute"], c.family) << c.name;
    ASSERT_TRUE(editor.end()) << c.name;
    // The new line is in the embedded Noto face; a character it never drew
    // takes the same face again.
    auto listed = editor.blocks();
    ASSERT_TRUE(listed && listed->size() == 1u) << c.name;
    ASSERT_TRUE(editor.begin((*listed)[0]["objects"])) << c.name;
    const Json again = editor.update_ok(c.again);
    EXPECT_EQ(again["substitute"], c.family) << c.name;
    ASSERT_TRUE(editor.end()) << c.name;
    const std::string saved = squeezed(editor.saved_text(std::string(c.name) + "-saved.pdf", "-raw"));
    for (const std::string& word : {c.again.substr(c.again.rfind(' ') + 1)})
      EXPECT_NE(saved.find(word), std::string::npos) << c.name << ": " << saved;
  }
}

// Arabic stays in reading order in the edit and is written in drawing order
// with its joining forms: a word of a line set as PDF writers set it (the
// forms left to right, in Noto Sans Arabic), and Arabic typed over a Latin
// line, with the lam-alef ligature.
TEST(TextEditSession, ArabicIsEditedInReadingOrderAndWrittenJoined) {
  namespace fixture = velmo::text_edit::testing;
  struct Case {
    const char* name;
    std::string page, begun, typed, drawn;
  } cases[] = {
      {"arabic-word", fixture::arabic_line_pdf(files_dir() / "arabic-word-source.pdf", fixture::kBookNew),
       "\u0643\u062A\u0627\u0628 \u062C\u062F\u064A\u062F", "\u0643\u062A\u0627\u0628 \u0642\u062F\u064A\u0645",
       "\uFEE2\uFEF3\uFEAA\uFED7\uFE8F\uFE8E\uFE98\uFEDB"},
      {"arabic-over-latin", pdf_with_pages({{text_at("ROOM", 72, 700, 24), "/MediaBox [0 0 595 842]"}}), "ROOM",
       "\u0644\u0627 \u0643\u062A\u0627\u0628", "\uFE8F\uFE8E\uFE98\uFEDB\uFEFB"},
  };
  for (const Case& c : cases) {
    Editor editor(c.page, std::string(c.name) + ".pdf");
    EXPECT_EQ(editor.begin_first()["text"], c.begun) << c.name;
    const Json laid = editor.update_ok(c.typed);
    // Reading order runs right to left: the caret before the first letter
    // stands right of the one after the last.
    const auto xs = laid["lines"][0]["xs"].get<std::vector<double>>();
    EXPECT_GT(xs.front(), xs.back() + 20) << c.name;
    ASSERT_TRUE(editor.end()) << c.name;
    editor.saved_text(std::string(c.name) + "-saved.pdf");
    const fs::path saved = files_dir() / (std::string(c.name) + "-saved.pdf");
    EXPECT_EQ(fixture::read_as_letters(saved), c.typed) << c.name;
    EXPECT_EQ(fixture::drawn_forms(saved), c.drawn) << c.name;
    EXPECT_EQ(editor.begin_first()["text"], c.typed) << c.name;
  }
}

// A refused update leaves the page as the last update that worked laid it,
// so ending the edit then keeps that text, not the broken layout.
TEST(TextEditSession, EndingAfterARefusedUpdateKeepsTheLastTextThatWorked) {
  Editor editor(pdf_with_pages({{text_at("GATE VALVE", 72, 700), "/MediaBox [0 0 595 842]"}}));
  editor.begin_first();
  const std::string good = "GATE VALVE \xe6\x97\xa5\xe6\x9c\xac";
  editor.update_ok(good);
  auto refused = editor.update(good + "\xf4\x8f\xbf\xbd");  // U+10FFFD: no font has it
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kNotWritable);
  ASSERT_TRUE(editor.end());
  EXPECT_EQ(editor.session().history.undo.size(), 1u);
  EXPECT_EQ(squeezed(editor.saved_text("refused-then-ended.pdf")), good);
  // Refused at once, the edit ends with no step and the page as it was.
  Editor first(pdf_with_pages({{text_at("GATE VALVE", 72, 700), "/MediaBox [0 0 595 842]"}}), "refused-first.pdf");
  first.begin_first();
  ASSERT_FALSE(first.update("GATE \xf4\x8f\xbf\xbd"));
  ASSERT_TRUE(first.end());
  EXPECT_TRUE(first.session().history.undo.empty());
  EXPECT_EQ(squeezed(first.saved_text("refused-first-saved.pdf")), "GATE VALVE");
}

// Helvetica cannot write a combining accent; Arial's stand-in can, and the
// file reads back with it.
TEST(TextEditSession, ACombiningAccentIsWrittenInTheSubstitute) {
  Editor editor(pdf_with_pages({{text_at("GATE VALVE", 72, 700), "/MediaBox [0 0 595 842]"}}));
  editor.begin_first();
  const Json layout = editor.update_ok("GATE VALVE\xcc\x81");
  EXPECT_EQ(layout["substitute"], "Arial");
  EXPECT_TRUE(editor.session().fonts.contains("arial.ttf"));
  ASSERT_TRUE(editor.end());
  EXPECT_NE(editor.saved_text("accent.pdf").find("VALVE\xcc\x81"), std::string::npos);
}

// fontconfig with no font at all, for as long as it lives.
struct NoInstalledFonts {
  std::optional<std::string> old;
  NoInstalledFonts() {
    if (const char* was = std::getenv("FONTCONFIG_FILE")) old = was;
    const auto conf = write_file("no-fonts.conf", "<?xml version=\"1.0\"?><fontconfig></fontconfig>");
    ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    FcInitReinitialize();
  }
  ~NoInstalledFonts() {
    if (old) ::setenv("FONTCONFIG_FILE", old->c_str(), 1);
    else ::unsetenv("FONTCONFIG_FILE");
    FcInitReinitialize();
  }
};

TEST(TextEditSession, WithNoInstalledFontNewCharactersAreRefusedAndTheNextEditWorks) {
  Editor editor(pdf_with_pages({{text_at("GATE VALVE", 72, 700), "/MediaBox [0 0 595 842]"}}));
  const Json begun = editor.begin_first();
  {
    NoInstalledFonts none;
    auto refused = editor.update("GATE \xce\xa9");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kNoInstalledFont);
    EXPECT_TRUE(editor.session().fonts.empty());
    EXPECT_TRUE(editor.session().text_edit);
  }
  editor.update_ok(begun["text"].get<std::string>());
  ASSERT_TRUE(editor.end());
  EXPECT_TRUE(editor.session().history.undo.empty());
  EXPECT_EQ(squeezed(editor.saved_text("no-fonts.pdf")), "GATE VALVE");
}

// Text laid over a scan: marked QzScanText with the scan's right edge.
std::string scanned_line(const std::string& text, float right) {
  return fmt::format("/QzScanText << /Right {} >> BDC BT /F1 12 Tf 1 0 0 1 72 700 Tm ({}) Tj ET EMC\n", right, text);
}

TEST(TextEditSession, TextOverAScanKeepsToItsLines) {
  Editor editor(pdf_with_pages({{scanned_line("GATE VALVE", 150), "/MediaBox [0 0 595 842]"}}));
  editor.begin_first();
  auto newline = editor.update("GATE\nVALVE");
  ASSERT_FALSE(newline);
  EXPECT_EQ(newline.error(), kScanNewLine);
  // A little too long for the room up to the scan's right edge: set smaller.
  const Json slightly = editor.update_ok("GATE VALVE AND PIPE");
  ASSERT_TRUE(slightly["fit"].is_number()) << slightly.dump();
  EXPECT_LT(slightly["fit"].get<double>(), 1.0);
  EXPECT_GT(slightly["fit"].get<double>(), 0.5);
  EXPECT_EQ(slightly["lines"].size(), 1u);
  auto far_too_long = editor.update("GATE VALVE AND PIPE AND FLANGE AND GASKET AND BOLTS");
  ASSERT_FALSE(far_too_long);
  EXPECT_EQ(far_too_long.error(), kScanTooLong);
  EXPECT_TRUE(editor.update_ok("GATE")["fit"].is_null());
  ASSERT_TRUE(editor.end());
  // The new line carries the scan mark again, so a later edit keeps to it too.
  auto listed = editor.blocks();
  ASSERT_TRUE(listed && listed->size() == 1u);
  editor.begin((*listed)[0]["objects"]);
  EXPECT_EQ(editor.update("A\nB").error(), kScanNewLine);
}

}  // namespace
}  // namespace ostrane::text_edit
