// Document details written through libqpdf and read back from the saved file
// by pdfinfo and qpdf: the information dictionary and the XMP packet agree.
#include "velmo/doc/doc_info.h"

#include <fmt/format.h>

#include "velmo/doc/stamp_test_support.h"
#include "velmo/markup/write/update_test_support.h"

namespace velmo::doc {
namespace {

using namespace velmo::doc::stamp_testing;
using edit::DocInfo;
using pdf::testing::first_extra_object;
using pdf::testing::open_ok;
using pdf::testing::pdf_from_objects;
using pdf::testing::pdf_with_pages;
using pdf::testing::stream_object;
using pdf::testing::write_file;

// Each of the four details has an old value here, so a new one has to replace an element that
// exists instead of being added beside it.
constexpr const char* kPacket =
    R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">)"
    R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="")"
    R"( xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:pdf="http://ns.adobe.com/pdf/1.3/">)"
    R"(<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Old</rdf:li></rdf:Alt></dc:title>)"
    R"(<dc:creator><rdf:Seq><rdf:li>Someone</rdf:li></rdf:Seq></dc:creator>)"
    R"(<dc:description><rdf:Alt><rdf:li xml:lang="x-default">Old subject</rdf:li></rdf:Alt></dc:description>)"
    R"(<pdf:Keywords>old</pdf:Keywords></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>)";

// The catalog's /Metadata entry must name the object that the packet stream becomes: the first one
// after the objects of a one-page file.
std::string with_metadata(const std::string& packet_stream) {
  return pdf_with_pages({{"BT /F1 24 Tf 72 700 Td (A-001) Tj ET", "/MediaBox [0 0 595 842]"}},
                        fmt::format("/Metadata {} 0 R", first_extra_object(1)), {packet_stream});
}

// Gives an empty string on success and the error text otherwise, so one comparison covers both
// outcomes and a failed check prints the reason.
std::string set(pdf::DocId doc, const DocInfo& info) {
  auto done = on_doc<bool>(doc, [&](pdf::EngineDoc& d) -> pdf::EngineResult<bool> {
    auto written = set_doc_info(d, info);
    if (!written) return std::unexpected(written.error());
    return true;
  });
  return done ? "" : done.error();
}

// The exit status is dropped: a tool that fails or is not installed shows up as expected text that
// is not found.
std::string shell(const std::string& command) { return markup::testing::run_command(command).output; }

// pdfinfo's value of one field ("Title"), or none when it does not list it.
std::optional<std::string> pdfinfo_field(const fs::path& file, const std::string& field) {
  const std::string out = shell("pdfinfo -enc UTF-8 " + markup::testing::quoted(file));
  // The leading line break ties the field name to the start of a line, and the one put before the
  // output lets the first line match too.
  const std::string key = "\n" + field + ":";
  const std::size_t at = ("\n" + out).find(key);
  if (at == std::string::npos) return std::nullopt;
  // `at` counts in the text with the extra line break, one ahead of `out`, hence the minus one.
  // For "Title:  X" at the very start, at is 0 and the key has 7 characters, so start is 6, just
  // past the colon.
  std::size_t start = at + key.size() - 1;
  while (start < out.size() && out[start] == ' ') ++start;
  // On a last line without a line break find gives npos; the length is then still far larger than
  // the text, and substr stops at its end.
  return out.substr(start, out.find('\n', start) - start);
}

TEST(DocInfo, DetailsReachTheInformationDictionaryAndTheXmpPacketAlike) {
  const auto doc = static_cast<pdf::DocId>(open_ok(
      write_file("details.pdf", with_metadata(stream_object("/Type /Metadata /Subtype /XML", kPacket)))));
  // The values are chosen for their edge cases: spaces around the title, a letter outside ASCII in
  // the author, and characters in the keywords that XML has to escape.
  ASSERT_EQ(set(doc, DocInfo{"  Level 3 plan  ", "Zoë Ng", "Structure", R"(steel & "glass")"}), "");
  const fs::path saved = save_open_doc(doc, "details-saved.pdf");

  EXPECT_EQ(pdfinfo_field(saved, "Title"), "Level 3 plan") << "stored trimmed";
  EXPECT_EQ(pdfinfo_field(saved, "Author"), "Zoë Ng");
  EXPECT_EQ(pdfinfo_field(saved, "Subject"), "Structure");
  EXPECT_EQ(pdfinfo_field(saved, "Keywords"), R"(steel & "glass")");
  const std::string qdf = qdf_text(saved);
  // One letter outside ASCII turns the whole string into UTF-16BE: after the mark feff come 005a
  // 006f 00eb for "Zoë", then the space and "Ng". The title is pure ASCII and stays a literal
  // string.
  EXPECT_NE(qdf.find("/Author <feff005a006f00eb0020004e0067>"), std::string::npos) << "UTF-16 with its mark";
  EXPECT_NE(qdf.find("/Title (Level 3 plan)"), std::string::npos);

  const std::string xmp = shell("pdfinfo -meta " + markup::testing::quoted(saved));
  // The packet keeps the spaces that the information dictionary loses, because only write_info
  // trims.
  EXPECT_NE(xmp.find(R"(<rdf:li xml:lang="x-default">  Level 3 plan  </rdf:li>)"), std::string::npos) << xmp;
  EXPECT_NE(xmp.find("<rdf:li>Zoë Ng</rdf:li>"), std::string::npos) << xmp;
  EXPECT_NE(xmp.find(R"(<rdf:li xml:lang="x-default">Structure</rdf:li>)"), std::string::npos) << xmp;
  EXPECT_NE(xmp.find("<pdf:Keywords>steel &amp; &quot;glass&quot;</pdf:Keywords>"), std::string::npos) << xmp;
  EXPECT_EQ(poppler_text(saved).find("A-001") != std::string::npos, true) << "the page is still there";

  // A blank title takes the key away and empties the XMP item.
  ASSERT_EQ(set(doc, DocInfo{"   ", "Zoë Ng", "", ""}), "");
  const fs::path again = save_open_doc(doc, "details-again.pdf");
  EXPECT_EQ(pdfinfo_field(again, "Title"), std::nullopt);
  EXPECT_EQ(pdfinfo_field(again, "Subject"), std::nullopt);
  const std::string blank = shell("pdfinfo -meta " + markup::testing::quoted(again));
  // The three spaces reach the packet as given; the element itself stays, while the /Title key is
  // gone.
  EXPECT_NE(blank.find(R"(<rdf:li xml:lang="x-default">   </rdf:li></rdf:Alt></dc:title>)"), std::string::npos) << blank;
  pdf::close_doc(pdf::testing::engine(), doc);
}

// Each file takes another path: no /Metadata in the catalog, a packet that fails the UTF-8 check
// because the byte FE cannot occur in UTF-8, and an /Info dictionary written directly in the
// trailer. The packet's length of 6 is given because its zero bytes would otherwise end the string
// early.
TEST(DocInfo, AFileWithoutUsableXmpGetsOnlyItsInformationDictionary) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no-metadata.pdf", pdf_with_pages({{"", "/MediaBox [0 0 595 842]"}})},
      {"utf16-metadata.pdf",
       with_metadata(stream_object("/Type /Metadata /Subtype /XML", std::string("\xFE\xFF\0<\0x", 6)))},
      {"trailer-info.pdf",
       pdf_from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"},
                        "/Info << /Title (Old) /Creator (CAD export) >>")},
  };
  for (const Case& c : cases) {
    const auto doc = static_cast<pdf::DocId>(open_ok(write_file(c.name, c.bytes)));
    ASSERT_EQ(set(doc, DocInfo{"New", "Ann", "", "k"}), "") << c.name;
    const fs::path saved = save_open_doc(doc, std::string("saved-") + c.name);
    EXPECT_EQ(pdfinfo_field(saved, "Title"), "New") << c.name;
    EXPECT_EQ(pdfinfo_field(saved, "Author"), "Ann") << c.name;
    EXPECT_EQ(pdfinfo_field(saved, "Keywords"), "k") << c.name;
    // A packet that was made or rewritten would hold the new title inside a list item, so its
    // absence shows that none was.
    EXPECT_EQ(shell("pdfinfo -meta " + markup::testing::quoted(saved)).find("New</rdf:li>"), std::string::npos);
    pdf::close_doc(pdf::testing::engine(), doc);
  }
  // The trailer-info file is opened afresh under another name, to show that an entry outside the
  // four details survives the move into a new object.
  const auto doc = static_cast<pdf::DocId>(open_ok(write_file("kept-creator.pdf", cases[2].bytes)));
  ASSERT_EQ(set(doc, DocInfo{"New", "", "", ""}), "");
  EXPECT_EQ(pdfinfo_field(save_open_doc(doc, "kept-creator-saved.pdf"), "Creator"), "CAD export");
  pdf::close_doc(pdf::testing::engine(), doc);
}

TEST(DocInfo, APasswordProtectedFileIsRefused) {
  const fs::path plain = write_file("to-protect.pdf", pdf_with_pages({{"", "/MediaBox [0 0 595 842]"}}));
  const fs::path locked = plain.parent_path() / "protected.pdf";
  // qpdf takes the password for opening first, then the owner's, then the key length in bits.
  ASSERT_EQ(markup::testing::run_command("qpdf --encrypt site office 256 -- " + markup::testing::quoted(plain) + " " +
                                         markup::testing::quoted(locked))
                .status,
            0);
  // Opening succeeds with the user password, so the refusal checked next comes from set_doc_info
  // and not from a file that failed to open.
  const auto doc = static_cast<pdf::DocId>(open_ok(locked, std::string("site")));
  EXPECT_EQ(set(doc, DocInfo{"New", "", "", ""}), kDetailsOfProtectedPdf);
  pdf::close_doc(pdf::testing::engine(), doc);
}

}  // namespace
}  // namespace velmo::doc
