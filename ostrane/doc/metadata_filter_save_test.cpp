// Saving a document whose XMP packets are stored deflated: plain, optimised
// and protected saves all leave packets that readers decode, and a file with
// plain packets gets nothing appended.
#include <gtest/gtest.h>

#include "ostrane/doc/doc_details.h"
#include "ostrane/doc/exports.h"
#include "ostrane/doc/kept_versions.h"
#include "ostrane/doc/save.h"
#include "ostrane/pdf/engine/engine_test_support.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/save/xmp_test_files.h"

namespace ostrane::pdf::testing {
namespace {

namespace xmp = velmo::pdf::testing;

// The order matters, since the tests compare whole vectors: for "Survey" the packets are titled
// "Survey", "Survey page" and "Survey font".
std::vector<std::string> expected_packets(const std::string& title) {
  return {xmp::xmp_packet(title), xmp::xmp_packet(title + " page"), xmp::xmp_packet(title + " font")};
}

// One way of saving. A case given only a name is a plain save, as optimise defaults to false and
// no password is set.
struct SaveCase {
  std::string name;
  bool optimise = false;
  std::optional<std::string> user_password;  // set: the save protects the file
};

// The packet the details editor writes: it edits only a packet it can read.
std::string packet_after_details(const fs::path& file, const std::string& title) {
  auto doc = velmo::pdfium::load_document(test_pdfium(), read_file(file), std::nullopt);
  if (!doc) return "could not open";
  auto written = doc::details_written(test_pdfium(), doc->get(), false, doc::DocInfo{title, "", "", ""});
  if (!written) return written.error();
  QPDF file_read;
  // processMemoryFile reads from the caller's buffer without copying it, so `written` has to
  // outlive file_read; being declared first, it does.
  file_read.processMemoryFile("details", written->data(), written->size());
  // The generalized decode level undoes filters such as Flate, so the text compared is the XML
  // itself however the packet is stored.
  auto data = file_read.getRoot().getKey("/Metadata").getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

TEST(SaveMetadata, EverySaveKeepsDeflatedPacketsReadable) {
  const std::vector<SaveCase> cases{
      {"plain"}, {"optimised", true}, {"protected", false, "Op3n-xmp"}, {"protected-optimised", true, "Op3n-xmp"}};
  for (const SaveCase& c : cases) {
    // Each case has its own engine and its own file name, so neither the save settings nor the
    // kept versions of one case reach the next.
    LocalEngine e;
    const std::string title = "Survey " + c.name;
    const fs::path file = write_file("xmp-" + c.name + ".pdf", xmp::pdf_with_xmp({title, true, true}));
    // Read before the save, which writes to the same path; the kept version is compared with these
    // bytes below.
    const std::string before = read_file(file);
    const DocState doc = e.open_ok(file);
    DocSession& session = e.session(doc.id);
    if (c.optimise) session.save.optimize = Optimize{false};
    if (c.user_password) {
      session.save.security.kind = SecurityPlan::Kind::set;
      // The first string is the password the checks below open the file with; the owner password
      // differs from it, so the packets must be readable without owner rights.
      session.save.security.value = Security{*c.user_password, "0wner-xmp", true, true, true, true, true};
    }
    auto saved = e.save(doc.id);
    ASSERT_TRUE(saved) << c.name << ": " << saved.error();

    const std::string password = c.user_password.value_or("");
    EXPECT_EQ(xmp::decoded_packets(file, c.user_password), expected_packets(title)) << c.name;
    EXPECT_NE(xmp::pdfinfo_meta(file, password).find(title), std::string::npos) << c.name;
    EXPECT_TRUE(xmp::qpdf_check_clean(file, password)) << c.name;
    // Left out for the protected cases because packet_after_details opens the file without a
    // password.
    if (!c.user_password) {
      EXPECT_NE(packet_after_details(file, "Renamed").find(">Renamed</rdf:li>"), std::string::npos) << c.name;
    }
    // The version kept is the file as it was.
    std::size_t versions = 0;
    // The folder is found by the file's own key, so exactly one PDF in it means that this one save
    // kept one version.
    for (const auto& entry : fs::directory_iterator(doc::versions_key(file, versions_dir())))
      if (entry.path().extension() == ".pdf") {
        ++versions;
        EXPECT_EQ(read_file(entry.path()), before) << c.name;
      }
    EXPECT_EQ(versions, 1u) << c.name;
    EXPECT_FALSE(fs::exists(doc::save_temp_path(file))) << c.name;
  }
}

// A page exported on its own brings its packet and its font's along.
TEST(SaveMetadata, AnExportedPageKeepsItsDeflatedPacketsReadable) {
  LocalEngine e;
  const fs::path file = write_file("xmp-export.pdf", xmp::pdf_with_xmp({"Survey export", true, true}));
  const DocState doc = e.open_ok(file);
  DocSession& session = e.session(doc.id);
  const fs::path dest = file.parent_path() / "xmp-export page 1.pdf";
  // Only the first page is asked for, and it goes to a new path, so the packets read below come
  // from the export and not from the source file.
  auto exported = doc::export_pages_pdf(session, {session.pages[0].uid}, dest);
  ASSERT_TRUE(exported) << exported.error();
  const auto packets = xmp::decoded_packets(dest);
  // An assertion that stops the test, because the next lines index into the vector. The first
  // packet is counted but not compared; the page's and the font's must match exactly.
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[1], xmp::xmp_packet("Survey export page"));
  EXPECT_EQ(packets[2], xmp::xmp_packet("Survey export font"));
  EXPECT_TRUE(xmp::qpdf_check_clean(dest, ""));
}

// No security plan is set here, unlike in the protected cases above: the protection comes from the
// file, and a plain save has to carry it over.
TEST(SaveMetadata, APlainSaveOfAProtectedFileKeepsItsPacketsReadable) {
  constexpr const char* kPassword = "Pr0t-xmp";
  LocalEngine e;
  const fs::path source = write_file("xmp-protected-source.pdf", xmp::pdf_with_xmp({"Guarded", true, true}));
  const fs::path file = files_dir() / "xmp-protected.pdf";
  // Stored as they were, so the packets stay deflated under the encryption.
  ASSERT_EQ(run_command(fmt::format("qpdf --decode-level=none --encrypt {0} {0} 256 -- '{1}' '{2}'", kPassword,
                                    source.string(), file.string()))
                .first,
            0);
  // Checks the setup itself: the packets already decode with the password, so a mismatch after the
  // save comes from the save.
  ASSERT_EQ(xmp::decoded_packets(file, kPassword), expected_packets("Guarded"));
  const DocState doc = e.open_ok(file, kPassword);
  auto saved = e.save(doc.id);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(xmp::decoded_packets(file, kPassword), expected_packets("Guarded"));
  EXPECT_NE(xmp::pdfinfo_meta(file, kPassword).find("Guarded"), std::string::npos);
  EXPECT_TRUE(xmp::qpdf_check_clean(file, kPassword));
  // The saved file must still be locked: opening it without a password gives the error "password",
  // and with it the one page is there.
  EXPECT_EQ(e.open(file).error(), "password");
  EXPECT_EQ(e.open_ok(file, kPassword).pages.size(), 1u);
}

TEST(SaveMetadata, PlainPacketsGetNoUpdateAndASecondSaveStaysClean) {
  LocalEngine e;
  // The first flag is false here and true in the other tests: these packets are stored plain.
  const fs::path plain = write_file("xmp-plain-packet.pdf", xmp::pdf_with_xmp({"Plain", false, true}));
  const DocState a = e.open_ok(plain);
  ASSERT_TRUE(e.save(a.id));
  // An incremental update of a PDF ends with its own startxref, so a single one shows that nothing
  // was appended.
  EXPECT_EQ(xmp::count_in(read_file(plain), "startxref"), 1u);
  EXPECT_EQ(xmp::decoded_packets(plain), expected_packets("Plain"));

  // A repaired file saved again is repaired again, once.
  const fs::path twice = write_file("xmp-twice.pdf", xmp::pdf_with_xmp({"Twice", true, true}));
  const DocState b = e.open_ok(twice);
  ASSERT_TRUE(e.save(b.id));
  const DocState reopened = e.open_ok(twice);
  ASSERT_TRUE(e.save(reopened.id));
  // One startxref belongs to the rewritten file and one to the update appended to it. A third
  // would mean that the second save had been stacked on the first one's update.
  EXPECT_EQ(xmp::count_in(read_file(twice), "startxref"), 2u);
  EXPECT_EQ(xmp::decoded_packets(twice), expected_packets("Twice"));
  EXPECT_TRUE(xmp::qpdf_check_clean(twice));
}

}  // namespace
}  // namespace ostrane::pdf::testing
