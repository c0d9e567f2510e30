// The filter PDFium drops from deflated XMP packets, given back by an update
// appended to the written file: on PDFium's own bytes, and through the
// drawing app's full save with its markups and the version it keeps.
#include "velmo/doc/metadata_filter_repair.h"

#include <gtest/gtest.h>

#include "velmo/doc/doc_info.h"
#include "velmo/markup/fingerprint.h"
#include "velmo/markup/load_job.h"
#include "velmo/markup/write/update_test_support.h"
#include "velmo/save/engine_save_jobs.h"
#include "velmo/save/kept_versions.h"
#include "velmo/save/markup_storage.h"
#include "velmo/save/save_doc.h"
#include "velmo/save/save_test_support.h"
#include "velmo/save/xmp_test_files.h"

namespace velmo::pdf {
namespace {

using namespace testing;
using doc::metadata_filter_update;
using doc::repair_metadata_filters;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// What PDFium writes for the file, as the full save hands it on.
Bytes engine_bytes(const fs::path& file) {
  // The document is closed before the result is looked at, so a failed fetch does not leave it
  // open. The failure is reported and empty bytes come back.
  const auto id = static_cast<DocId>(open_ok(file));
  auto data = fetch_doc_bytes(engine(), id, false, std::nullopt);
  close_doc(engine(), id);
  EXPECT_TRUE(data) << (data ? "" : data.error());
  return data ? data->bytes : Bytes{};
}

// The order matters, as the tests compare whole lists. A file titled "Everywhere" with packets in
// all places gives the packets for "Everywhere", "Everywhere page" and "Everywhere font", in that
// order.
std::vector<std::string> expected_packets(const XmpFile& made) {
  std::vector<std::string> out{xmp_packet(made.title)};
  if (made.everywhere) {
    out.push_back(xmp_packet(made.title + " page"));
    out.push_back(xmp_packet(made.title + " font"));
  }
  return out;
}

TEST(MetadataFilterRepair, EveryDeflatedPacketPdfiumWroteReadsBackAfterTheUpdate) {
  const fs::path dir = fresh_dir("engine");
  for (const XmpFile& made : {XmpFile{"Catalog only", true, false}, XmpFile{"Everywhere", true, true}}) {
    const fs::path in = dir / "in.pdf", out = dir / "out.pdf";
    spit(in, pdf_with_xmp(made));
    Bytes bytes = engine_bytes(in);
    spit(out, std::string(bytes.begin(), bytes.end()));
    // The fault this repairs: without it no packet decodes.
    for (const std::string& packet : decoded_packets(out)) EXPECT_EQ(packet.find("xmpmeta"), std::string::npos);

    // The repair appends to `bytes` itself, so the state before it is copied here. Its length is
    // also the place where the update starts, and the searches for the filter entries further down
    // look only past it.
    const Bytes written = bytes;
    const std::size_t before = bytes.size();
    ASSERT_TRUE(repair_metadata_filters(bytes, std::nullopt));
    // Success alone proves little, since the repair also succeeds when there is nothing to mend;
    // the bytes must have grown.
    ASSERT_GT(bytes.size(), before) << made.title;
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(before)), written)
        << "the bytes PDFium wrote stay as they are";
    spit(out, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(decoded_packets(out), expected_packets(made)) << made.title;
    EXPECT_TRUE(qpdf_check_clean(out)) << made.title;
    EXPECT_NE(pdfinfo_meta(out).find(made.title), std::string::npos) << made.title;
    // The one packet's stream is restated once, with the parameters PDFium kept.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(count_in(text.substr(before), "/Filter /FlateDecode"), made.everywhere ? 3u : 1u);
    EXPECT_NE(text.substr(before).find("/Predictor 1"), std::string::npos);

    // Repaired once, the file needs nothing more.
    auto again = metadata_filter_update(bytes, std::nullopt);
    // `again` holds the text that would be appended, so an empty one means that no packet is left
    // to mend, while a failure would hold no text at all.
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, "");
  }
}

TEST(MetadataFilterRepair, FilesWithoutADeflatedPacketGetNoUpdate) {
  const fs::path dir = fresh_dir("none");
  // The catalog's metadata is a deflated XML stream in form, but what it inflates to is no packet,
  // so the stream's dictionary alone must not decide. The reference counts on the extra object
  // getting number 6.
  const std::string not_xmp = pdf_with_pages({PageSpec{"BT /F1 24 Tf 72 700 Td (x) Tj ET"}}, "/Metadata 6 0 R",
                                             {stream_object("/Type /Metadata /Subtype /XML", deflated("not a packet"))});
  for (const std::string& file : {pdf_with_xmp({"Plain", false, true}), small_pdf(), not_xmp}) {
    spit(dir / "in.pdf", file);
    auto update = metadata_filter_update(engine_bytes(dir / "in.pdf"), std::nullopt);
    ASSERT_TRUE(update);
    EXPECT_EQ(*update, "");
  }
  // Neither is anything that is not a readable PDF.
  for (const std::string& junk : {std::string(), std::string("%PDF-1.7\nnothing here"), std::string("plain text")}) {
    // These go in directly, without the engine. Unreadable input counts as nothing to do, not as
    // an error, and gives an empty text just like a file that needs no update.
    auto update = metadata_filter_update(bytes_of(junk), std::nullopt);
    ASSERT_TRUE(update);
    EXPECT_EQ(*update, "");
  }
}

TEST(MetadataFilterRepair, TheWrittenFileOnDiskGetsTheUpdateAppended) {
  const fs::path dir = fresh_dir("disk");
  spit(dir / "in.pdf", pdf_with_xmp({"On disk", true, true}));
  const Bytes written = engine_bytes(dir / "in.pdf");
  const fs::path temp = dir / "out.pdf";
  spit(temp, std::string(written.begin(), written.end()));
  ASSERT_TRUE(repair_metadata_filters(temp, std::nullopt));
  const std::string after = slurp(temp);
  EXPECT_EQ(after.substr(0, written.size()), std::string(written.begin(), written.end()));
  EXPECT_EQ(decoded_packets(temp), expected_packets({"On disk", true, true}));
  EXPECT_TRUE(qpdf_check_clean(temp));

  spit(dir / "plain.pdf", pdf_with_xmp({"Plain", false, false}));
  const Bytes plain = engine_bytes(dir / "plain.pdf");
  spit(temp, std::string(plain.begin(), plain.end()));
  // Success with an unchanged size: the file is left alone when its packet is not deflated.
  ASSERT_TRUE(repair_metadata_filters(temp, std::nullopt));
  EXPECT_EQ(fs::file_size(temp), plain.size());

  // A file that is not there is an error, unlike bytes that are no PDF.
  EXPECT_FALSE(repair_metadata_filters(dir / "missing.pdf", std::nullopt));
}

TEST(MetadataFilterRepair, TheDetailsEditReachesADeflatedPacket) {
  const fs::path dir = fresh_dir("details");
  spit(dir / "in.pdf", pdf_with_xmp({"Old title", true, false}));
  const auto id = static_cast<DocId>(open_ok(dir / "in.pdf"));
  // The title is changed only in the open document; in.pdf keeps the old one. The bytes therefore
  // have to be fetched from the same id before it is closed.
  auto set = engine().with_doc<bool>(id, [](EngineDoc& d) -> EngineResult<bool> {
    if (auto done = doc::set_doc_info(d, edit::DocInfo{"New title", "", "", ""}); !done) return std::unexpected(done.error());
    return true;
  });
  ASSERT_TRUE(set) << set.error();
  auto data = fetch_doc_bytes(engine(), id, false, std::nullopt);
  close_doc(engine(), id);
  ASSERT_TRUE(data) << data.error();
  ASSERT_TRUE(repair_metadata_filters(data->bytes, std::nullopt));
  spit(dir / "out.pdf", std::string(data->bytes.begin(), data->bytes.end()));
  // The whole packet is compared, so the old title must be gone and the rest of the packet as it
  // was.
  EXPECT_EQ(decoded_packets(dir / "out.pdf"), std::vector<std::string>{xmp_packet("New title")});
}

// The drawing app's full save, with real markups written after the repair.
struct Drawing {
  markup::SessionMap sessions;
  MarkupWriteTask write_markups = markup_write_task();
  MarkupFileSteps steps = markup_file_steps();
  fs::path versions;
  fs::path file;
  DocId doc = 0;

  // The file is written first, as both the engine and the markup reader take it from disk. The
  // session is filled from the same bytes the fingerprint is taken of, then stored under the
  // engine's id, which is also the id handed to save_doc.
  Drawing(const std::string& name, const std::string& bytes) {
    versions = fresh_dir("versions");
    file = fresh_dir("files") / name;
    spit(file, bytes);
    doc = static_cast<DocId>(open_ok(file));
    markup::DocSession s = markup::new_doc_session(file.string(), std::nullopt, 1);
    const Bytes read = bytes_of(slurp(file));
    auto contents = markup::read_file_markups(read, std::nullopt, 1);
    EXPECT_TRUE(contents) << (contents ? "" : contents.error());
    markup::fill_store(s, std::move(*contents), markup::fingerprint_of(read));
    std::lock_guard lock(sessions.lock);
    sessions.docs.insert_or_assign(doc, std::move(s));
  }
  ~Drawing() { close_doc(engine(), doc); }

  void add_cloud() {
    markup::MarkupStore& store = sessions.docs.at(doc).store;
    markup::Markup m = markup::testing::sample(store.next_id++, markup::MarkupKind::cloud,
                                               markup::GeomPoly{{{100, 100}, {300, 100}, {300, 250}}});
    m.no = store.next_no++;
    // Drops undone steps past the cursor, then records the addition with a copy of the markup; the
    // copy has to come before the move into the store.
    store.steps.resize(store.cursor);
    store.steps.push_back(markup::MarkupStep{"Add", {markup::MarkupEdit{std::nullopt, m.id, m}}, {}, {}, {}});
    ++store.cursor;
    store.markups.push_back(std::move(m));
  }

  std::expected<SaveResult, std::string> save_in_full() {
    return save_doc(SaveDocContext{engine(), sessions, write_markups, steps, versions, {}, true, std::nullopt, true},
                    doc, std::nullopt, false);
  }
};

// The title the details editor writes lands in the packet: it edits only a
// packet it can read.
std::string packet_after_details(const fs::path& file, const std::string& title) {
  // Works on the document in memory and does not write it back, so the file is the same afterwards
  // and the checks that follow still see what the save wrote.
  QPDF qpdf;
  qpdf.setSuppressWarnings(true);
  qpdf.processFile(file.c_str());
  EXPECT_TRUE(doc::write_doc_details(qpdf, edit::DocInfo{title, "", "", ""}));
  // Undoes the filters that the stream's dictionary names; with the filter entry missing, the data
  // would come back still deflated.
  auto data = qpdf.getRoot().getKey("/Metadata").getStreamData(qpdf_dl_all);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

TEST(MetadataFilterRepair, TheFullSaveOfADrawingKeepsItsPacketsReadable) {
  Drawing d("survey.pdf", pdf_with_xmp({"Survey sheet", true, true}));
  d.add_cloud();
  const std::string original = slurp(d.file);
  auto saved = d.save_in_full();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->written);

  EXPECT_EQ(decoded_packets(d.file), expected_packets({"Survey sheet", true, true}));
  EXPECT_NE(pdfinfo_meta(d.file).find("Survey sheet"), std::string::npos);
  EXPECT_TRUE(qpdf_check_clean(d.file));
  EXPECT_NE(packet_after_details(d.file, "Renamed survey").find("Renamed survey"), std::string::npos);
  // The markup follows the repair, and the session is linked to the file as written.
  const std::string written = slurp(d.file);
  // Each section of the file ends in its own startxref, so the count gives the number of sections:
  // PDFium's file is one, and the repair and the markup update append one each.
  EXPECT_EQ(count_in(written, "startxref"), 3u) << "PDFium's bytes, the repair, the markups";
  auto back = markup::parse_markups(bytes_of(written), std::nullopt, 1);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->markups.size(), 1u);
  // The fingerprint has to be that of the finished file, with both updates in it. One taken after
  // the repair alone would not match what is on disk.
  EXPECT_EQ(d.sessions.docs.at(d.doc).fingerprint, markup::fingerprint_of(bytes_of(written)));
  EXPECT_EQ(versions_of(d.file, d.versions), 1u);
  for (const auto& kept : fs::directory_iterator(versions_dir_for(d.file, d.versions)))
    if (kept.path().extension() == ".pdf") EXPECT_EQ(slurp(kept.path()), original) << "the version kept is the file as it was";
}

TEST(MetadataFilterRepair, TheFullSaveOfAPlainPacketAppendsNothing) {
  // No markup is added and the packets are not deflated, so neither the repair nor the markup step
  // appends a section, and the single startxref is the engine's.
  Drawing d("plain.pdf", pdf_with_xmp({"Plain sheet", false, true}));
  auto saved = d.save_in_full();
  ASSERT_TRUE(saved) << saved.error();
  const std::string written = slurp(d.file);
  EXPECT_EQ(count_in(written, "startxref"), 1u);
  EXPECT_EQ(decoded_packets(d.file), expected_packets({"Plain sheet", false, true}));
  EXPECT_TRUE(qpdf_check_clean(d.file));
}

}  // namespace
}  // namespace velmo::pdf
