// In-place text editing over the real engine: blocks found on real pages,
// edits begun, typed and ended as the commands run them, one history step
// per kept edit, substitute fonts from fontconfig, and the saved file read
// back by poppler to show the new text where the old one stood.
#include "velmo/edit/text_edit/text_edit_commands.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <regex>


#include "velmo/edit/doc_history_hooks.h"
#include "velmo/edit/text_edit/apply_text_edit.h"
#include "velmo/edit/text_edit/arabic_line_test_support.h"
#include "velmo/edit/text_edit/spaceless_font_test_support.h"
#include "velmo/edit/text_edit/substitute_fonts.h"
#include "velmo/edit/text_edit/text_edit_session.h"
#include "velmo/markup/commands.h"
#include "velmo/markup/fingerprint.h"
#include "velmo/markup/load_job.h"
#include "velmo/ocr/font_file.h"
#include "velmo/ocr/ocr_test_pages.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/pdf/text_commands.h"
#include "velmo/save/save_test_support.h"
#include "velmo/text/code_points.h"
#include "velmo/text/utf8.h"

namespace velmo::text_edit {
namespace {

using namespace pdf::testing;
using ordered_json = nlohmann::ordered_json;

// An open drawing with its session, as opening it in the app makes them.
struct EditDoc {
  markup::SessionMap sessions;
  fs::path path;
  pdf::DocId id = 0;

  EditDoc(const std::string& name, const std::string& bytes) {
    path = fresh_dir(name) / (name + ".pdf");
    spit(path, bytes);
    id = static_cast<pdf::DocId>(open_ok(path));
    auto pages = engine().with_doc<std::vector<std::uint32_t>>(id, [](pdf::EngineDoc& d) {
      std::vector<std::uint32_t> uids;
      for (const pdf::PageEntry& p : d.pages) uids.push_back(p.uid);
      return pdf::EngineResult<std::vector<std::uint32_t>>(uids);
    });
    EXPECT_TRUE(pages);
    markup::DocSession s = markup::new_doc_session(path.string(), std::nullopt, pages->size());
    s.page_uids = *pages;
    s.file_page_uids = *pages;
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    auto contents = markup::read_file_markups(data, std::nullopt, pages->size());
    EXPECT_TRUE(contents) << (contents ? "" : contents.error());
    std::vector<std::vector<std::uint32_t>> own;
    for (const auto& list : contents->own_annots) own.emplace_back(list.begin(), list.end());
    markup::fill_store(s, std::move(*contents), markup::fingerprint_of(data));
    EXPECT_TRUE(pdf::engine_request(engine(), id, std::move(own)));
    std::lock_guard lock(sessions.lock);
    sessions.docs.insert_or_assign(id, std::move(s));
  }
  ~EditDoc() { pdf::close_doc(engine(), id); }

  TextEditContext context() { return {engine(), sessions}; }

  ordered_json blocks(std::uint32_t uid = 1) {
    auto found = text_blocks(engine(), id, uid);
    EXPECT_TRUE(found) << (found ? "" : found.error());
    return found.value_or(ordered_json::array());
  }
  // Begins on the block whose text starts the page's first block.
  ordered_json begin(std::uint32_t uid = 1, std::size_t block = 0) {
    const ordered_json found = blocks(uid);
    EXPECT_GT(found.size(), block);
    auto state = text_edit_begin(context(), id, uid, found.at(block)["objects"].get<std::vector<std::uint32_t>>());
    EXPECT_TRUE(state) << (state ? "" : state.error());
    return state ? ordered_json::parse(*state) : ordered_json();
  }
  std::expected<ordered_json, std::string> type(const std::string& text) {
    auto state = text_edit_update(context(), id, text);
    if (!state) return std::unexpected(state.error());
    return ordered_json::parse(*state);
  }
  ordered_json end(bool commit) {
    auto state = text_edit_end(context(), id, commit);
    EXPECT_TRUE(state) << (state ? "" : state.error());
    return state ? ordered_json::parse(*state) : ordered_json();
  }
  std::string page_text(std::uint64_t page = 0) {
    auto text = pdf::page_text(engine(), id, page);
    EXPECT_TRUE(text);
    return text ? text->get<std::string>() : "";
  }
  std::vector<std::string> undo_labels() {
    std::lock_guard lock(sessions.lock);
    std::vector<std::string> labels;
    for (const auto& step : sessions.docs.at(id).store.history) labels.push_back(step.label);
    return labels;
  }
  std::size_t engine_undo_steps() {
    auto n = engine().with_doc<std::size_t>(id, [](pdf::EngineDoc& d) { return pdf::EngineResult<std::size_t>(d.history.undo.size()); });
    return n.value_or(99);
  }
  ordered_json travel(int by) {
    markup::EngineHooks hooks = edit::doc_history_hooks(engine());
    hooks.commit_pending_text_edit = [this](std::uint32_t doc) { return settle_text_edit(context(), doc); };
    auto reply = markup::history_travel(sessions, {"Ann", {}}, id, by, hooks);
    EXPECT_TRUE(reply) << (reply ? "" : reply.error());
    return reply ? ordered_json::parse(*reply) : ordered_json();
  }
  // The document as it would be saved now, read back by poppler.
  std::vector<ocr::testing::PopplerWord> saved_words(const std::string& name) {
    auto bytes = engine().with_doc<std::string>(id, [](pdf::EngineDoc& d) { return pdfium::save_document(d.pdf, d.handle()); });
    EXPECT_TRUE(bytes);
    const fs::path out = path.parent_path() / (name + ".pdf");
    spit(out, bytes.value_or(""));
    return ocr::testing::poppler_words(out);
  }
};

std::string one_page(const std::string& content, const std::string& extra = "/MediaBox [0 0 595.28 841.89]",
                     const std::string& fonts = "/Font << /F1 3 0 R >>") {
  return pdf_with_pages({{content, extra, fonts}});
}

// An A4 page whose "Hello" is drawn in an embedded TrueType font (the
// installed Arial substitute, loaded whole), made by PDFium itself.
std::string embedded_font_page() {
  auto file = ocr::font_file_for("Arial");
  EXPECT_TRUE(file);
  std::ifstream in(file.value_or(""), std::ios::binary);
  const std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::path seed = write_file("embedded-seed.pdf", one_page(""));
  const auto seed_doc = static_cast<pdf::DocId>(open_ok(seed));
  auto bytes = engine().with_doc<std::string>(seed_doc, [&](pdf::EngineDoc& d) -> pdf::EngineResult<std::string> {
    const pdfium::Pdfium& pdf = d.pdf;
    auto made = pdfium::create_document(pdf);
    if (!made) return std::unexpected(made.error().text);
    pdfium::Page page = pdfium::adopt<pdfium::Page>(pdf, pdf->FPDFPage_New(made->get(), 0, 595.28, 841.89));
    pdfium::Font loaded = pdfium::adopt<pdfium::Font>(
        pdf, pdf->FPDFText_LoadFont(made->get(), reinterpret_cast<const std::uint8_t*>(font.data()),
                                    static_cast<std::uint32_t>(font.size()), FPDF_FONT_TRUETYPE, 1));
    if (!loaded) return std::unexpected(std::string("no font"));
    pdfium::PageObject text =
        pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_CreateTextObj(made->get(), loaded.get(), 24));
    const pdfium::WideString hello("Hello");
    pdf->FPDFText_SetText(text.get(), hello.get());
    pdf->FPDFPageObj_Transform(text.get(), 1, 0, 0, 1, 72, 700);
    pdfium::insert_object(pdf, page.get(), std::move(text));
    pdf->FPDFPage_GenerateContent(page.get());
    page.reset();
    return pdfium::save_document(pdf, made->get());
  });
  pdf::close_doc(engine(), seed_doc);
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
  return bytes.value_or("");
}

const ordered_json& first_line_carets(const ordered_json& layout) { return layout["lines"][0]["carets"]; }

TEST(TextBlocks, LinesAndParagraphsFormAsOnThePage) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::vector<std::uint32_t>> blocks;
  } cases[] = {
      {"three lines 12 pt apart, one 14 pt further",
       "BT /F1 10 Tf 72 700 Td (First line) Tj ET BT /F1 10 Tf 72 688 Td (Second line) Tj ET "
       "BT /F1 10 Tf 72 676 Td (Third line) Tj ET BT /F1 10 Tf 72 662 Td (Fourth line) Tj ET",
       {{0, 1, 2}, {3}}},
      {"touching words join one line; a far one parts",
       "BT /F1 10 Tf 72 700 Td (AB) Tj ET BT /F1 10 Tf 85.34 700 Td (CD) Tj ET BT /F1 10 Tf 300 700 Td (EF) Tj ET",
       {{0, 1}, {2}}},
      {"invisible text forms no block", "BT 3 Tr /F1 10 Tf 72 700 Td (Hidden layer) Tj ET", {}},
      {"text set at 30 degrees forms none", "BT /F1 10 Tf 0.866 0.5 -0.5 0.866 72 700 Tm (Slanted) Tj ET", {}},
      {"a path counts in the object indexes",
       "72 600 100 20 re S BT /F1 10 Tf 72 700 Td (After a path) Tj ET", {{1}}},
  };
  for (const Case& c : cases) {
    EditDoc doc(fmt::format("blocks-{}", &c - cases), one_page(c.content));
    const ordered_json blocks = doc.blocks();
    ASSERT_EQ(blocks.size(), c.blocks.size()) << c.name << ": " << blocks.dump();
    for (std::size_t i = 0; i < blocks.size(); ++i)
      EXPECT_EQ(blocks[i]["objects"].get<std::vector<std::uint32_t>>(), c.blocks[i]) << c.name;
  }
}

TEST(TextBlocks, BlockRectanglesSitOnTheirTextAsPopplerSeesIt) {
  // A1 with its boxes away from the origin, and a 36 x 24 in sheet turned.
  struct Case {
    const char* name;
    std::string extra, content;
    float size;
  } cases[] = {
      {"a4", "/MediaBox [0 0 595.28 841.89]", "BT /F1 24 Tf 72 700 Td (A-001 COVER) Tj ET", 24},
      {"a1 offset", "/MediaBox [100 200 2483.94 1883.78] /CropBox [150 250 2433.94 1833.78]",
       "BT /F1 48 Tf 300 1500 Td (A-101 PLAN) Tj ET", 48},
      {"36x24 turned", "/MediaBox [0 0 2592 1728] /Rotate 90", "BT /F1 48 Tf 200 1200 Td (A-201 SECTIONS) Tj ET", 48},
  };
  for (const Case& c : cases) {
    EditDoc doc(fmt::format("rects-{}", &c - cases), one_page(c.content, c.extra));
    const auto words = ocr::testing::poppler_words(doc.path);
    ASSERT_EQ(words.size(), 2u) << c.name;
    const ordered_json blocks = doc.blocks();
    ASSERT_EQ(blocks.size(), 1u) << c.name;
    const auto rect = blocks[0]["rect"].get<std::array<float, 4>>();
    const double x0 = std::min(words[0].x0, words[1].x0), x1 = std::max(words[0].x1, words[1].x1);
    const double y0 = std::min(words[0].y0, words[1].y0), y1 = std::max(words[0].y1, words[1].y1);
    // Along the text the ends agree; across it the block reaches from below
    // the baseline to above the capitals, as poppler's font box does, give or
    // take a tenth of the size.
    const bool across_x = x1 - x0 < y1 - y0;
    const double along = across_x ? rect[3] : rect[2], along_want = across_x ? y1 - y0 : x1 - x0;
    EXPECT_NEAR(along, along_want, 3) << c.name;
    EXPECT_NEAR(rect[0] + rect[2] / 2, (x0 + x1) / 2, 0.1 * c.size + 1) << c.name;
    EXPECT_NEAR(rect[1] + rect[3] / 2, (y0 + y1) / 2, 0.1 * c.size + 1) << c.name;
  }
}

TEST(SubstituteFonts, SubsetTagsAreStrippedOnlyWhenWellFormed) {
  EXPECT_EQ(strip_subset_prefix("ABCDEF+Helvetica-Bold"), "Helvetica-Bold");
  EXPECT_EQ(strip_subset_prefix("ABCDEf+Name"), "ABCDEf+Name");
  EXPECT_EQ(strip_subset_prefix("ABCDEF+"), "ABCDEF+");
  EXPECT_EQ(strip_subset_prefix("Helvetica"), "Helvetica");
}

TEST(SubstituteFonts, FamilyAndStyleFollowTheOldFont) {
  struct Case {
    const char* name;
    int flags, weight;
    const char* file;
  } cases[] = {
      {"Courier-Oblique", 0, 400, "couri.ttf"},    {"Consolas-Bold", 0, 400, "courbd.ttf"},
      {"Frutiger", 1, 400, "cour.ttf"},            {"Tahoma-BoldItalic", 0, 400, "tahomabd.ttf"},
      {"GaramondPremrPro-It", 0, 400, "times.ttf"}, {"GaramondPremrPro-It", 64, 400, "timesi.ttf"},
      {"Helvetica-Black", 0, 400, "arialbd.ttf"},  {"Univers", 0, 700, "arialbd.ttf"},
      {"Helvetica-Oblique", 0, 400, "ariali.ttf"},
      {"ABCDEF+Calibri", 0, 400, "calibri.ttf"},   {"Cambria-Bold", 0, 400, "timesbd.ttf"},
  };
  for (const Case& c : cases) {
    const auto candidates = choose_substitute(c.name, c.flags, c.weight);
    ASSERT_FALSE(candidates.empty()) << c.name;
    EXPECT_EQ(candidates.front().file_name, c.file) << c.name;
    // Regular Arial is always the last resort.
    EXPECT_EQ(candidates.size(), 2u) << c.name;
    EXPECT_EQ(candidates.back().file_name, "arial.ttf") << c.name;
  }
  EXPECT_EQ(choose_substitute("Helvetica", 0, 400).size(), 1u);
}

TEST(TextEdit, TypingThenCommittingIsOneEditTextStepThatUndoes) {
  EditDoc doc("commit", one_page("BT /F1 24 Tf 72 700 Td (DOOR D-12) Tj ET"));
  const ordered_json begun = doc.begin();
  EXPECT_EQ(begun["layout"]["text"], "DOOR D-12");
  EXPECT_EQ(begun["layout"]["font"], "Helvetica");
  EXPECT_TRUE(begun["layout"]["substitute"].is_null());
  EXPECT_EQ(first_line_carets(begun["layout"]).size(), 10u);
  EXPECT_EQ(doc.blocks(), ordered_json::array()) << "the page under edit offers no blocks";

  ASSERT_TRUE(doc.type("DOOR D-1"));
  auto typed = doc.type("DOOR D-14");
  ASSERT_TRUE(typed) << typed.error();
  EXPECT_EQ((*typed)["layout"]["text"], "DOOR D-14");
  EXPECT_TRUE(doc.undo_labels().empty()) << "nothing is kept until the edit ends";

  const ordered_json ended = doc.end(true);
  EXPECT_TRUE(ended["layout"].is_null());
  EXPECT_EQ(ended["delta"]["meta"]["undoLabel"], "Edit text");
  EXPECT_EQ(doc.undo_labels(), std::vector<std::string>{"Edit text"});
  EXPECT_EQ(doc.engine_undo_steps(), 1u);
  EXPECT_NE(doc.page_text().find("DOOR D-14"), std::string::npos) << doc.page_text();

  doc.travel(-1);
  EXPECT_NE(doc.page_text().find("DOOR D-12"), std::string::npos) << doc.page_text();
  doc.travel(1);
  EXPECT_NE(doc.page_text().find("DOOR D-14"), std::string::npos) << doc.page_text();
}

TEST(TextEdit, RetypingTheStartingTextOrCancellingLeavesNoStep) {
  EditDoc doc("retype", one_page("BT /F1 24 Tf 72 700 Td (GRID A) Tj ET"));
  doc.begin();
  ASSERT_TRUE(doc.type("GRID B"));
  ASSERT_TRUE(doc.type("GRID A"));
  const ordered_json ended = doc.end(true);
  EXPECT_TRUE(ended["delta"]["meta"]["undoLabel"].is_null());
  EXPECT_TRUE(doc.undo_labels().empty());
  EXPECT_EQ(doc.engine_undo_steps(), 0u);

  doc.begin();
  ASSERT_TRUE(doc.type("GRID Z"));
  doc.end(false);
  EXPECT_TRUE(doc.undo_labels().empty());
  EXPECT_NE(doc.page_text().find("GRID A"), std::string::npos) << doc.page_text();

  // Opened and ended without typing: nothing either.
  doc.begin();
  doc.end(true);
  EXPECT_TRUE(doc.undo_labels().empty());
}

TEST(TextEdit, AChangedBlockIsRefusedAndUpdatesNeedAnOpenEdit) {
  EditDoc doc("changed", one_page("BT /F1 10 Tf 72 700 Td (Line one) Tj ET BT /F1 10 Tf 72 688 Td (Line two) Tj ET"));
  ASSERT_EQ(doc.blocks()[0]["objects"], ordered_json({0, 1}));
  for (const std::vector<std::uint32_t>& objects : {std::vector<std::uint32_t>{1, 0}, {0}, {0, 1, 2}}) {
    auto refused = text_edit_begin(doc.context(), doc.id, 1, objects);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "That text has changed. Click it again.");
  }
  auto no_edit = text_edit_update(doc.context(), doc.id, "x");
  ASSERT_FALSE(no_edit);
  EXPECT_EQ(no_edit.error(), "no text is being edited");
  EXPECT_EQ(text_edit_begin(doc.context(), doc.id, 99, {0}).error(), "page not found");
}

TEST(TextEdit, ACharacterTheFontLacksTakesAnInstalledSubstitute) {
  // Helvetica is not embedded and writes WinAnsi only: a Greek capital needs
  // another font, found through fontconfig and embedded.
  EditDoc doc("substitute", one_page("BT /F1 24 Tf 72 700 Td (ROOM 12) Tj ET"));
  doc.begin();
  auto kept = doc.type("ROOM 14");
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_TRUE((*kept)["layout"]["substitute"].is_null());
  auto greek = doc.type("ROOM \xCE\xA9");
  ASSERT_TRUE(greek) << greek.error();
  EXPECT_EQ((*greek)["layout"]["substitute"], "Liberation Sans");
  EXPECT_EQ((*greek)["layout"]["font"], "Helvetica");
  doc.end(true);
  EXPECT_NE(doc.page_text().find("ROOM \xCE\xA9"), std::string::npos) << doc.page_text();
}

// Characters Liberation lacks (here Japanese) take the Noto face that has
// them, and the page then draws them.
TEST(TextEdit, NewCjkCharactersTakeTheNotoFaceThatHasThem) {
  EditDoc doc("cjk", one_page("BT /F1 24 Tf 72 700 Td (ROOM 12) Tj ET"));
  doc.begin();
  auto typed = doc.type("ROOM 12 \xe6\x97\xa5\xe6\x9c\xac");
  ASSERT_TRUE(typed) << typed.error();
  EXPECT_EQ((*typed)["layout"]["substitute"], "Noto Sans CJK JP");
  doc.end(true);
  // PDFium's map of the face's space glyph reads it back as a no-break space.
  const std::string shown = std::regex_replace(doc.page_text(), std::regex("\xc2\xa0"), " ");
  EXPECT_NE(shown.find("ROOM 12 \xe6\x97\xa5\xe6\x9c\xac"), std::string::npos) << shown;
}

// A paragraph set as pdflatex sets it, in a font with no space glyph: the
// caret after each word stands at the end of its last letter as poppler
// sees it, not where PDFium put the space it made for the gap.
TEST(TextEdit, TheCaretAfterAWordSetByPositioningIsAtTheWordsEnd) {
  const fs::path source = fresh_dir("positioned-source") / "source.pdf";
  EditDoc doc("positioned",
              velmo::text_edit::testing::spaceless_font_pdf(source, {"Hello, here is some text without a meaning.", "td:Is this nonsense like that?"}));
  const auto words = ocr::testing::poppler_words(source);
  const ordered_json layout = doc.begin()["layout"];
  const std::u32string text = text::code_points_of(layout["text"].get<std::string>());
  std::size_t checked = 0;
  for (const ordered_json& line : layout["lines"]) {
    const auto start = line["start"].get<std::size_t>(), end = line["end"].get<std::size_t>();
    for (std::size_t i = start; i < end; ++i) {
      if (text[i] != U' ') continue;
      std::size_t word = i;
      while (word > start && text[word - 1] != U' ') --word;
      std::string spelled;
      for (std::size_t k = word; k < i; ++k) text::append_utf8(spelled, text[k]);
      const auto found = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.text == spelled; });
      ASSERT_NE(found, words.end()) << spelled;
      EXPECT_NEAR(line["carets"][i - start][0].get<double>(), found->x1, 0.6) << "after " << spelled;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 11u);
}

// pdftotext's text with runs of white space as one space, trimmed.
std::string squeezed_text(const fs::path& file) {
  const std::string text = std::regex_replace(pdf::testing::run_output("pdftotext '" + file.string() + "' -").second,
                                              std::regex("\\s+"), " ");
  const auto first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The same paragraph laid again after a letter is typed: its font writes no
// space, so every word goes on its own one gap after the last, and the saved
// file still reads with its spaces.
TEST(TextEdit, WordGapsMadeByPositioningStaySpacesWhenTheParagraphIsLaidAgain) {
  const fs::path source = fresh_dir("positioned-laid-source") / "source.pdf";
  EditDoc doc("positioned-laid",
              velmo::text_edit::testing::spaceless_font_pdf(source, {"Hello, here is some text without a meaning.", "td:Is this nonsense like that?"}));
  const std::string text = "Hello, here is some text without a meaning. Is this nonsense like that?";
  ASSERT_EQ(doc.begin()["layout"]["text"], text);
  const std::string typed = text + "s";
  auto laid = doc.type(typed);
  ASSERT_TRUE(laid) << laid.error();
  EXPECT_TRUE((*laid)["layout"]["substitute"].is_null()) << laid->dump();
  doc.end(true);
  const auto words = doc.saved_words("positioned-laid-saved");
  EXPECT_EQ(words.size(), 13u);
  EXPECT_EQ(squeezed_text(doc.path.parent_path() / "positioned-laid-saved.pdf"), typed);
  // Opened again, the laid words read as the same text, each caret after a
  // word at the end of its last letter.
  const ordered_json again = doc.begin()["layout"];
  EXPECT_EQ(std::regex_replace(again["text"].get<std::string>(), std::regex("\n"), " "), typed);
  const std::u32string chars = text::code_points_of(again["text"].get<std::string>());
  const ordered_json& line = again["lines"][0];
  const auto* hello = ocr::testing::find_word(words, "Hello,");
  ASSERT_NE(hello, nullptr);
  ASSERT_EQ(chars[6], U' ');
  EXPECT_NEAR(line["carets"][6][0].get<double>(), hello->x1, 0.6);
  doc.end(false);
}

// Arabic stays in reading order in the edit and is written in drawing order
// with its joining forms: a word of a line set as PDF writers set it (the
// forms left to right, in Noto Sans Arabic), and Arabic typed over a Latin
// line, with the lam-alef ligature.
TEST(TextEdit, ArabicIsEditedInReadingOrderAndWrittenJoined) {
  struct Case {
    const char* name;
    std::string page, begun, typed, drawn;
  } cases[] = {
      {"arabic-word", velmo::text_edit::testing::arabic_line_pdf(fresh_dir("arabic-word-source") / "source.pdf", velmo::text_edit::testing::kBookNew),
       "\u0643\u062A\u0627\u0628 \u062C\u062F\u064A\u062F", "\u0643\u062A\u0627\u0628 \u0642\u062F\u064A\u0645",
       "\uFEE2\uFEF3\uFEAA\uFED7\uFE8F\uFE8E\uFE98\uFEDB"},
      {"arabic-over-latin", one_page("BT /F1 24 Tf 72 700 Td (ROOM) Tj ET"), "ROOM", "\u0644\u0627 \u0643\u062A\u0627\u0628",
       "\uFE8F\uFE8E\uFE98\uFEDB\uFEFB"},
  };
  for (const Case& c : cases) {
    EditDoc doc(c.name, c.page);
    const ordered_json begun = doc.begin()["layout"];
    EXPECT_EQ(begun["text"], c.begun) << c.name;
    auto typed = doc.type(c.typed);
    ASSERT_TRUE(typed) << c.name << ": " << typed.error();
    // Reading order runs right to left: the caret before the first letter
    // stands right of the one after the last.
    const ordered_json& carets = first_line_carets((*typed)["layout"]);
    EXPECT_GT(carets.front()[0].get<double>(), carets.back()[0].get<double>() + 20) << c.name;
    doc.end(true);
    doc.saved_words(std::string(c.name) + "-saved");
    const fs::path saved = doc.path.parent_path() / (std::string(c.name) + "-saved.pdf");
    EXPECT_EQ(velmo::text_edit::testing::read_as_letters(saved), c.typed) << c.name;
    EXPECT_EQ(velmo::text_edit::testing::drawn_forms(saved), c.drawn) << c.name;
    EXPECT_EQ(doc.begin()["layout"]["text"], c.typed) << c.name;
    doc.end(false);
  }
}

// A block is written in one font, and no Noto face has both Arabic and Latin
// letters: a line mixing them is refused, and the line stays as it was.
TEST(TextEdit, ALineMixingArabicWithLatinLettersIsRefused) {
  EditDoc doc("arabic-latin", one_page("BT /F1 24 Tf 72 700 Td (ROOM) Tj ET"));
  doc.begin();
  auto typed = doc.type("ROOM \u0643\u062A\u0627\u0628");
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error(), kCharsNotWritable);
  doc.end(true);
  EXPECT_NE(doc.page_text().find("ROOM"), std::string::npos) << doc.page_text();
}

// An Arabic line as the file set it, in one object or one per word: it reads
// in reading order, the caret before its first letter at the right end of
// the first word poppler finds, before the space at that word's left end.
TEST(TextEdit, AnArabicLineReadsFromTheRightWithItsCaretsThere) {
  const std::string forms = velmo::text_edit::testing::kBookNew;
  for (const std::string& set : {forms, "td:" + forms}) {
    const std::string name = set == forms ? "arabic-carets" : "arabic-carets-apart";
    EditDoc doc(name, velmo::text_edit::testing::arabic_line_pdf(fresh_dir(name + "-source") / "source.pdf", set));
    const auto words = ocr::testing::poppler_words(doc.path);
    ASSERT_EQ(words.size(), 2u) << name;
    const auto& first = words[0].x0 > words[1].x0 ? words[0] : words[1];
    const ordered_json layout = doc.begin()["layout"];
    EXPECT_EQ(layout["text"], "\u0643\u062A\u0627\u0628 \u062C\u062F\u064A\u062F") << name;
    const ordered_json& carets = first_line_carets(layout);
    ASSERT_EQ(carets.size(), 10u) << name;
    EXPECT_NEAR(carets[0][0].get<double>(), first.x1, 1.0) << name;
    EXPECT_NEAR(carets[4][0].get<double>(), first.x0, 1.0) << name;
    doc.end(false);
  }
}

TEST(TextEdit, AnEmbeddedFontKeepsTextItShowedAndHandsOverForNewLetters) {
  // The page shows "Hello" in an embedded font: "Hole" uses only letters it
  // drew, "Help!" needs p and !, which it never showed.
  EditDoc doc("embedded", embedded_font_page());
  const ordered_json begun = doc.begin();
  EXPECT_EQ(begun["layout"]["text"], "Hello");
  auto hole = doc.type("Hole");
  ASSERT_TRUE(hole) << hole.error();
  EXPECT_TRUE((*hole)["layout"]["substitute"].is_null());
  auto help = doc.type("Help!");
  ASSERT_TRUE(help) << help.error();
  EXPECT_EQ((*help)["layout"]["substitute"], "Liberation Sans");
  doc.end(true);
  EXPECT_NE(doc.page_text().find("Help!"), std::string::npos) << doc.page_text();
}

TEST(TextEdit, SubsetNamesAreShownWithoutTheirTag) {
  const std::string fonts = fmt::format("/Font << /F1 3 0 R /F2 {} 0 R >>", first_extra_object(1));
  const std::string bytes = pdf_with_pages({{"BT /F2 20 Tf 72 700 Td (Title block) Tj ET", "/MediaBox [0 0 595.28 841.89]", fonts}},
                                           "", {"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica-Bold >>"});
  EditDoc doc("subset", bytes);
  const ordered_json begun = doc.begin();
  EXPECT_EQ(begun["layout"]["font"], "Helvetica-Bold");
  doc.end(false);
}

TEST(TextEdit, TheSavedFileShowsTheNewTextWhereTheOldStood) {
  struct Case {
    const char* name;
    std::string extra, content;
  } cases[] = {
      {"a4", "/MediaBox [0 0 595.28 841.89]", "BT /F1 24 Tf 72 700 Td (REV A) Tj ET"},
      {"a1 offset", "/MediaBox [100 200 2483.94 1883.78] /CropBox [150 250 2433.94 1833.78]",
       "BT /F1 48 Tf 300 1500 Td (REV A) Tj ET"},
      {"36x24 turned", "/MediaBox [0 0 2592 1728] /Rotate 90", "BT /F1 48 Tf 200 1200 Td (REV A) Tj ET"},
  };
  for (const Case& c : cases) {
    EditDoc doc(fmt::format("saved-{}", &c - cases), one_page(c.content, c.extra));
    const auto before = ocr::testing::poppler_words(doc.path);
    const auto* rev = ocr::testing::find_word(before, "REV");
    ASSERT_NE(rev, nullptr) << c.name;
    doc.begin();
    auto typed = doc.type("REV B");
    ASSERT_TRUE(typed) << c.name << ": " << typed.error();
    doc.end(true);
    const auto after = doc.saved_words(fmt::format("after-{}", &c - cases));
    const auto* moved = ocr::testing::find_word(after, "REV");
    ASSERT_NE(moved, nullptr) << c.name;
    ASSERT_NE(ocr::testing::find_word(after, "B"), nullptr) << c.name;
    EXPECT_EQ(ocr::testing::find_word(after, "A"), nullptr) << c.name;
    EXPECT_NEAR(moved->x0, rev->x0, 0.5) << c.name;
    EXPECT_NEAR(moved->y0, rev->y0, 0.5) << c.name;
    EXPECT_NEAR(moved->x1, rev->x1, 0.5) << c.name;
    EXPECT_NEAR(moved->y1, rev->y1, 0.5) << c.name;
  }
}

TEST(TextEdit, TextOnATurnedPageHasCaretsAcrossTheShownLine) {
  // Upright page text on a sheet turned a quarter runs down the screen, so
  // each caret is a horizontal stroke in view space.
  EditDoc doc("turned", one_page("BT /F1 48 Tf 200 1200 Td (NORTH) Tj ET", "/MediaBox [0 0 2592 1728] /Rotate 90"));
  const ordered_json begun = doc.begin();
  const ordered_json& carets = first_line_carets(begun["layout"]);
  ASSERT_EQ(carets.size(), 6u);
  for (const auto& caret : carets) {
    EXPECT_NEAR(caret[1].get<float>(), caret[3].get<float>(), 0.01) << caret.dump();
    EXPECT_NEAR(std::fabs(caret[0].get<float>() - caret[2].get<float>()), 48 * 1.1, 0.01) << caret.dump();
  }
  // Successive carets step down the view, the way the word reads.
  EXPECT_LT(carets[0][1].get<float>(), carets[5][1].get<float>());
  doc.end(false);
}

TEST(TextEdit, OtherCommandsCommitAnOpenEditFirst) {
  EditDoc doc("settle", one_page("BT /F1 24 Tf 72 700 Td (DETAIL 3) Tj ET"));
  ASSERT_TRUE(settle_text_edit(doc.context(), doc.id)) << "no edit: nothing to do";
  EXPECT_TRUE(doc.undo_labels().empty());
  doc.begin();
  ASSERT_TRUE(doc.type("DETAIL 4"));
  ASSERT_TRUE(settle_text_edit(doc.context(), doc.id));
  EXPECT_EQ(doc.undo_labels(), std::vector<std::string>{"Edit text"});
  ASSERT_TRUE(settle_text_edit(doc.context(), doc.id));
  EXPECT_EQ(doc.undo_labels().size(), 1u);
  auto gone = text_edit_update(doc.context(), doc.id, "DETAIL 5");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "no text is being edited");
  // A closed document counts as settled.
  EXPECT_TRUE(settle_text_edit(doc.context(), 4'000'000));
}

TEST(TextEdit, ParagraphsWrapAtTheBlockWidthAndLineFeedsStay) {
  EditDoc doc("wrap", one_page("BT /F1 10 Tf 72 700 Td (Notes:) Tj ET BT /F1 10 Tf 72 688 Td (second) Tj ET "
                               "BT /F1 10 Tf 300 688 Td (X) Tj ET"));
  const ordered_json begun = doc.begin();
  // The next line's first word would not have fitted: the lines wrapped.
  EXPECT_EQ(begun["layout"]["text"], "Notes: second");
  auto typed = doc.type("Notes:\nsecond line of a longer note\n");
  ASSERT_TRUE(typed) << typed.error();
  const ordered_json& lines = (*typed)["layout"]["lines"];
  ASSERT_GE(lines.size(), 4u) << lines.dump();
  // The last, empty line has one caret; every line's carets match its length.
  EXPECT_EQ(lines.back()["carets"].size(), 1u);
  for (const auto& line : lines)
    EXPECT_EQ(line["carets"].size(), line["end"].get<std::size_t>() - line["start"].get<std::size_t>() + 1);
  doc.end(false);
}

}  // namespace
}  // namespace velmo::text_edit
