// Redaction read back from the saved file where the marked words hide in
// less obvious places: a font's Unicode map, the XMP metadata packet; and
// the bounds on the passes that escalate a page that will not come clean.
#include <map>

#include "ostrane/doc/redact/redaction_ops.h"
#include "ostrane/doc/redact/redaction_test_support.h"
#include "velmo/doc/redact/apply_redactions.h"

namespace ostrane::edit::testing {
namespace {

namespace vr = velmo::doc::redact;

// --- A font whose text is known only through its ToUnicode map ------------

// Code k stands for the character 0x20 + k, and code 0x7F for the whole
// word "Secret" (as a ligature or a logo glyph would).
constexpr unsigned char kWordGlyph = 0x7F;

std::string coded(std::string_view text) {
  std::string hex;
  for (unsigned char c : text) hex += fmt::format("{:02X}", c - 0x20);
  return hex;
}

std::string unicode_map() {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
         "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
         "1 begincodespacerange <00> <FF> endcodespacerange\n"
         "1 beginbfrange <00> <5E> <0020> endbfrange\n"
         "1 beginbfchar <7F> <005300650063007200650074> endbfchar\n"
         "endcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// Helvetica's glyphs under the shifted codes, for the letters used here.
std::string coded_font(int unicode_object) {
  std::string differences;
  for (char c : std::string_view(" AlphaSecretOmegKpinsd")) {
    differences += fmt::format(" {} /{}", static_cast<int>(c) - 0x20, c == ' ' ? std::string("space") : std::string(1, c));
  }
  return fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding /Differences "
                     "[{} {} /S] >> /ToUnicode {} 0 R >>",
                     differences, kWordGlyph, unicode_object);
}

// The file in every form a reader could find "Secret" in: the text, its
// UTF-8 and UTF-16 hexadecimal, and the codes of the font above.
bool holds_secret_anywhere(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string codes = coded("Secret");
  std::string codes_lower = codes;
  std::ranges::transform(codes_lower, codes_lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return holds_secret(text) || text.find("005300650063007200650074") != std::string::npos ||
         text.find(codes_lower) != std::string::npos || text.find("3ecret") != std::string::npos;
}

struct CodedCase {
  const char* name;
  std::string line;  // the hexadecimal string shown with the coded font
  std::vector<std::string> kept;  // the text objects of the redacted page
};

TEST(RedactionReadBack, AWordKnownThroughTheFontsUnicodeMapGoesFromTheContentTheMapAndTheText) {
  const std::vector<CodedCase> cases{
      {"coded-letters", coded("Alpha Secret Omega"), {"Alpha Omega", "Keep this line"}},
      // One code for the whole word: its glyphs cannot be told from its letters, so the page is written anew.
      {"word-glyph", coded("Alpha ") + fmt::format("{:02X}", kWordGlyph) + coded(" Omega"),
       {"Alpha", "Omega", "Keep this line"}},
  };
  for (const CodedCase& c : cases) {
    SCOPED_TRACE(c.name);
    LocalEngine e;
    const fs::path file = write_file(
        std::string(c.name) + ".pdf",
        one_page_pdf({.content = fmt::format("BT /F2 14 Tf 72 700 Td <{}> Tj ET BT /F2 14 Tf 72 650 Td <{}> Tj ET",
                                             c.line, coded("Keep this line")),
                      .fonts = "/F1 3 0 R /F2 6 0 R",
                      .more = {coded_font(7), stream_object("", unicode_map())}}));
    // The fixture holds the word only through the map.
    ASSERT_EQ(without_spaces(page_text(file)), "AlphaSecretOmegaKeepthisline");
    ASSERT_FALSE(holds_secret(read_file(file)));

    const DocState doc = e.open_ok(file);
    edit_ok(e, doc.id, mark_edit(doc.pages[0].uid, {word_box(file, "Secret")}));
    const fs::path out = files_dir() / (std::string(c.name) + "-redacted.pdf");
    const auto saved = apply_and_save_clean(e, doc.id, kApplyBlack, out);
    ASSERT_TRUE(saved);

    EXPECT_EQ(without_spaces(page_text(out)), "AlphaOmegaKeepthisline");
    EXPECT_EQ(page_objects(out).texts, c.kept);
    EXPECT_FALSE(holds_secret_anywhere(qdf_text(out)));
    EXPECT_FALSE(holds_secret_anywhere(read_file(out)));
  }
}

// --- The XMP metadata packet -----------------------------------------------

std::string deflated(const std::string& bytes) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                      bytes.size(), 9),
            Z_OK);
  out.resize(size);
  return out;
}

std::string xmp_packet() {
  return R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">
<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Secret plans</rdf:li></rdf:Alt></dc:title>
<dc:description><rdf:Alt><rdf:li xml:lang="x-default">Alpha Secret Omega</rdf:li></rdf:Alt></dc:description>
</rdf:Description></rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";
}

std::string with_xmp_metadata() {
  return one_page_pdf({.content = "BT /F1 14 Tf 72 700 Td (Alpha Secret Omega) Tj ET",
                       .more = {stream_object("/Type /Metadata /Subtype /XML /Filter /FlateDecode", deflated(xmp_packet()))},
                       .catalog_extra = "/Metadata 6 0 R"});
}

TEST(RedactionReadBack, TheCleanUpTakesTheMetadataPacketHoldingTheWordOutOfTheSavedFile) {
  LocalEngine e;
  const fs::path file = write_file("xmp-clean.pdf", with_xmp_metadata());
  ASSERT_NE(run_command(fmt::format("pdfinfo -meta '{}'", file.string())).second.find("Secret plans"), std::string::npos);
  const DocState doc = e.open_ok(file);
  edit_ok(e, doc.id, mark_edit(doc.pages[0].uid, {word_box(file, "Secret")}));
  const fs::path out = files_dir() / "xmp-clean-redacted.pdf";
  ASSERT_TRUE(apply_and_save_clean(e, doc.id, kApplyClean, out));

  EXPECT_EQ(without_spaces(page_text(out)), "AlphaOmega");
  const auto [status, meta] = run_command(fmt::format("pdfinfo -meta '{}'", out.string()));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(holds_secret(meta)) << meta;
  EXPECT_EQ(meta.find("xmpmeta"), std::string::npos) << meta;
  EXPECT_FALSE(holds_secret(qdf_text(out)));
  // Not even an object that nothing refers to any more keeps the packet.
  EXPECT_FALSE(holds_secret(read_file(out)));
  EXPECT_EQ(read_file(out).find("/Metadata"), std::string::npos);
}

// Without the clean-up the packet stays; the check of the saved file must
// find the word in it and not let the redaction pass as complete. (PDFium
// writes the packet's deflated bytes without their /Filter, so the check
// has to inflate them to see the word.)
TEST(RedactionReadBack, AMetadataPacketLeftByTheRedactionIsATraceOfTheSavedFile) {
  LocalEngine e;
  const fs::path file = write_file("xmp-kept.pdf", with_xmp_metadata());
  const DocState doc = e.open_ok(file);
  edit_ok(e, doc.id, mark_edit(doc.pages[0].uid, {word_box(file, "Secret")}));
  const DocState applied = edit_ok(e, doc.id, kApplyBlack);
  ASSERT_TRUE(applied.redaction);
  EXPECT_EQ(applied.redaction->traces, 0u);  // the page text is clean
  EXPECT_FALSE(applied.redaction->cleaned);

  const fs::path out = files_dir() / "xmp-kept-redacted.pdf";
  auto saved = e.save(doc.id, out);
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_TRUE(saved->redaction && saved->redaction->file);
  const auto& check = *saved->redaction->file;
  EXPECT_FALSE(check.error) << *check.error;
  EXPECT_EQ(check.objects, 1u);
  EXPECT_EQ(check.traces, 1u);
  EXPECT_FALSE(saved->canUndo);  // reported, not kept as undo steps
  EXPECT_FALSE(e.session(doc.id).save.redaction_check);
  EXPECT_EQ(without_spaces(page_text(out)), "AlphaOmega");
}

// --- A note elsewhere on the page ------------------------------------------

// A note away from the mark keeps its text, and the check of the saved file
// must count the marked word in it however the string is written: literal,
// or UTF-16 (as PDFium writes annotation texts).
TEST(RedactionReadBack, AMarkedWordLeftInANoteElsewhereIsATraceInAnyStringForm) {
  const std::vector<std::pair<const char*, std::string>> cases{
      {"literal", "(Secret meeting)"},
      {"utf-16", "<FEFF005300650063007200650074 0020006D0065006500740069006E0067>"},
  };
  for (const auto& [name, contents] : cases) {
    SCOPED_TRACE(name);
    LocalEngine e;
    const fs::path file = write_file(
        std::string("note-") + name + ".pdf",
        one_page_pdf({.content = "BT /F1 14 Tf 72 700 Td (Alpha Secret Omega) Tj ET",
                      .page_extra = "/MediaBox [0 0 595 842] /Annots [6 0 R]",
                      .more = {"<< /Type /Annot /Subtype /Text /Rect [400 100 420 120] /NM (note-1) /Contents " +
                               contents + " >>"}}));
    const DocState doc = e.open_ok(file);
    edit_ok(e, doc.id, mark_edit(doc.pages[0].uid, {word_box(file, "Secret")}));
    edit_ok(e, doc.id, kApplyBlack);
    const fs::path out = files_dir() / (std::string("note-") + name + "-redacted.pdf");
    auto saved = e.save(doc.id, out);
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_TRUE(saved->redaction && saved->redaction->file);
    EXPECT_EQ(saved->redaction->file->objects, 1u);
    EXPECT_EQ(saved->redaction->file->traces, 1u);
    EXPECT_EQ(page_objects(out).annots, 1);  // the note is not under the mark
    EXPECT_EQ(without_spaces(page_text(out)), "AlphaOmega");
  }
}

// --- Passes and escalations ---------------------------------------------------

// What a page does in each of the four modes: the real redaction, the
// signal to escalate, or a report of success that left the text in place
// (as a fault in the page code would), which only the copy check can see.
enum class Acts { redacts, escalates, leaves_text };
using Script = std::array<Acts, 4>;

// "Secret" of "Alpha Secret Omega" in Helvetica 14 at (72, 700) on an A4
// page, as shown and in page space.
constexpr std::array<float, 4> kSecretShown{110, 128, 44, 18};
constexpr vr::MarkBox kSecretOnPage{110, 696, 154, 714};

// Every call of the page step, in order: the page and the mode it ran in.
struct PageCalls {
  std::map<pdf::PageUid, Script> script;  // pages not named redact for real
  std::vector<std::pair<pdf::PageUid, int>> calls;

  vr::PageOutcome step(velmo::pdf::DocumentRecord& doc, std::uint32_t uid, std::uint32_t colour, vr::RedactMode mode) {
    calls.emplace_back(uid, static_cast<int>(mode));
    auto found = script.find(uid);
    switch (found == script.end() ? Acts::redacts : found->second[static_cast<int>(mode)]) {
      case Acts::redacts: return vr::redact_page(doc, uid, colour, mode);
      case Acts::escalates: return vr::Escalate{};
      case Acts::leaves_text: return vr::PageRedaction{{kSecretOnPage}, 1, false, {}};
    }
    return std::string("unreachable");
  }

  std::vector<int> modes_of(pdf::PageUid uid) const {
    std::vector<int> out;
    for (const auto& [page, mode] : calls)
      if (page == uid) out.push_back(mode);
    return out;
  }
};

// Applies the document's marks as the editor does, each page through `pages`.
std::expected<velmo::pdf::RedactionReport, std::string> apply_through(LocalEngine& e, DocId doc, PageCalls& pages) {
  vr::ApplyRedactionsInput input;
  input.app_name = doc::redact::kAppName;
  input.page_step = [&pages](velmo::pdf::DocumentRecord& d, std::uint32_t uid, std::uint32_t colour,
                             vr::RedactMode mode) {
    return pages.step(d, uid, colour, mode);
  };
  return vr::apply_redaction_marks(e.session(doc), input);
}

struct PassCase {
  const char* name;
  OnePage page;
  std::array<float, 4> mark;  // as shown, top left origin
  std::vector<int> modes;     // the page's mode in each pass
  std::vector<std::uint32_t> blunt;
  std::vector<std::uint32_t> raster;
};

// An 8 × 8 picture with a soft mask, drawn 200 points square at (100, 500).
std::vector<std::string> transparent_picture() {
  std::string pixels;
  for (int i = 0; i < 64; ++i) pixels += std::string("\xff\x00\x00", 3);
  return {stream_object("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                        "/SMask 7 0 R",
                        pixels),
          stream_object("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8",
                        std::string(64, '\x80'))};
}

TEST(RedactionPasses, ACleanPageTakesOnePassAndEachEscalationOneMore) {
  const std::vector<PassCase> cases{
      {"clean", {.content = "BT /F1 14 Tf 72 700 Td (Alpha Secret Omega) Tj ET"}, kSecretShown, {0}, {}, {}},
      // Glyphs no Unicode value is known for cannot be rebuilt exactly: the
      // line goes whole in the second pass.
      {"whole-line",
       {.content = "BT /F2 24 Tf 72 600 Td (\001\002 SECRET Omega) Tj ET",
        .fonts = "/F1 3 0 R /F2 6 0 R",
        .more = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding /Differences "
                 "[1 /zzqa /zzqb] >> >>"}},
       {100, 220, 90, 27},
       {0, 1},
       {0},
       {}},
      // A transparent picture under the mark sends the page straight to the
      // picture treatment: one escalation, two passes.
      {"transparent-picture",
       {.content = "q 200 0 0 200 100 500 cm /Im1 Do Q", .resources_extra = "/XObject << /Im1 6 0 R >>",
        .more = transparent_picture()},
       {90, 130, 110, 230},
       {0, 3},
       {},
       {0}},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.name);
    LocalEngine e;
    const fs::path file = write_file(std::string("passes-") + c.name + ".pdf", one_page_pdf(c.page));
    const DocState doc = e.open_ok(file);
    edit_ok(e, doc.id, mark_edit(doc.pages[0].uid, {c.mark}));
    PageCalls pages;
    auto applied = apply_through(e, doc.id, pages);
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(pages.modes_of(doc.pages[0].uid), c.modes);
    EXPECT_EQ(applied->bluntPages, c.blunt);
    EXPECT_EQ(applied->rasterPages, c.raster);
    EXPECT_EQ(applied->traces, 0u);
    EXPECT_EQ(applied->marks, 1u);
  }
}

// Two pages, each "Alpha Secret Omega" in Helvetica 14 at (72, 700), each
// with a mark over "Secret".
struct TwoMarkedPages {
  LocalEngine e;
  DocState doc;
  PageCalls pages;

  explicit TwoMarkedPages(const std::string& name) {
    const std::string content = "BT /F1 14 Tf 72 700 Td (Alpha Secret Omega) Tj ET";
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> ";
    doc = e.open_ok(write_file(name, velmo::pdf::testing::pdf_from_objects({
                                         "<< /Type /Catalog /Pages 2 0 R >>",
                                         "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
                                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                                         page + "/Contents 5 0 R >>",
                                         stream_object("", content),
                                         page + "/Contents 7 0 R >>",
                                         stream_object("", content),
                                     })));
    for (const auto& p : doc.pages) edit_ok(e, doc.id, mark_edit(p.uid, {kSecretShown}));
  }
  pdf::PageUid uid(int index) const { return doc.pages[index].uid; }
  std::expected<velmo::pdf::RedactionReport, std::string> apply() { return apply_through(e, doc.id, pages); }

  // Nothing was changed: both words and both marks are still there.
  void expect_untouched(const std::string& name) {
    EXPECT_EQ(marks_of(e, doc.id).size(), 2u);
    const fs::path copy = files_dir() / name;
    ASSERT_TRUE(e.save(doc.id, copy, true));
    EXPECT_EQ(without_spaces(page_text(copy)), "AlphaSecretOmegaAlphaSecretOmega");
  }
};

TEST(RedactionPasses, APageClimbsAtMostThreeModesAndThenNothingIsChanged) {
  const Script always_escalates{Acts::escalates, Acts::escalates, Acts::escalates, Acts::escalates};
  const Script never_clean{Acts::leaves_text, Acts::leaves_text, Acts::leaves_text, Acts::leaves_text};
  for (const auto& [name, script] : {std::pair{"signals", always_escalates}, std::pair{"leftovers", never_clean}}) {
    SCOPED_TRACE(name);
    TwoMarkedPages s(std::string("climb-") + name + ".pdf");
    s.pages.script = {{s.uid(0), script}};
    auto applied = s.apply();
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), "Ostrane couldn't remove the marked content safely on one page, so nothing was changed.");
    EXPECT_EQ(s.pages.modes_of(s.uid(0)), (std::vector<int>{0, 1, 2, 3}));
    s.expect_untouched(std::string("climb-") + name + "-after.pdf");
  }
}

// Page 1 escalates three times by its own signals; only then does the copy
// check run and find page 2 left with its text, which climbs from there.
// Page 2 coming clean in its third mode fits the sixth pass; a fourth mode
// would need a seventh.
TEST(RedactionPasses, SixPassesAreTheMostARedactionTakes) {
  const Script escalates_to_picture{Acts::escalates, Acts::escalates, Acts::escalates, Acts::redacts};
  {
    TwoMarkedPages s("six-passes.pdf");
    s.pages.script = {{s.uid(0), escalates_to_picture},
                      {s.uid(1), {Acts::leaves_text, Acts::leaves_text, Acts::redacts, Acts::redacts}}};
    auto applied = s.apply();
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(s.pages.modes_of(s.uid(0)), (std::vector<int>{0, 1, 2, 3, 3, 3}));
    EXPECT_EQ(s.pages.modes_of(s.uid(1)), (std::vector<int>{0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(applied->rasterPages, std::vector<std::uint32_t>{0});
    EXPECT_EQ(applied->bluntPages, std::vector<std::uint32_t>{1});
    EXPECT_EQ(applied->marks, 2u);
    EXPECT_EQ(applied->traces, 0u);
  }
  {
    TwoMarkedPages s("seven-passes.pdf");
    s.pages.script = {{s.uid(0), escalates_to_picture},
                      {s.uid(1), {Acts::leaves_text, Acts::leaves_text, Acts::leaves_text, Acts::redacts}}};
    auto applied = s.apply();
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), "Ostrane couldn't remove the marked content safely, so nothing was changed.");
    EXPECT_EQ(s.pages.calls.size(), 12u);  // six passes over two pages
    s.expect_untouched("seven-passes-after.pdf");
  }
}

}  // namespace
}  // namespace ostrane::edit::testing
