/*
 * Runs the load job against real temporary files and an in-memory document. `load_markups_job` is
 * called directly on the test's own thread, so the store, the engine's lists and the events can be
 * checked as soon as it returns. Recorder plays both the engine and the page. Its jobs keep the
 * default reader, which finds no markups whatever the bytes are, so the files need not be PDFs;
 * the handling of markups that were read is tested by calling `fill_store` directly.
 */
#include "velmo/markup/load_job.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "velmo/markup/apply_cmd.h"
#include "velmo/markup/fingerprint.h"
#include "velmo/markup/markup_test_doc.h"

namespace velmo::markup {
namespace {

namespace fs = std::filesystem;
using testing::TestDoc;
using testing::ordered_json;

// Owns a fresh directory for one test and removes it with its contents at scope end, so paths from
// `write` must not be used after that.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "velmo-load-XXXXXX").string();
    // `mkdtemp` replaces the X's in the buffer it is given, so it needs the writable string, and
    // returns the name it made.
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // whole file is on disk before its path is handed out.
    std::ofstream(path / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path / name;
  }
};

// i * 7 alone would repeat every 256 bytes; the i / 251 term shifts the pattern as it goes, so
// byte 0 is 0 but byte 256 is 1. Hashing the wrong stretch of the file then shows up as a
// different digest.
std::vector<std::uint8_t> numbered_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Calls libsodium directly, not `fingerprint_of`, so the expected digest doesn't depend on the
// code under test.
std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> out;
  crypto_hash_sha256(out.data(), bytes.data(), bytes.size());
  return out;
}

// What the job told the engine and the page.
struct Recorder {
  // One entry per call to the engine, each holding a list of annotation indexes for every page.
  std::vector<std::vector<std::vector<std::uint32_t>>> engine_lists;
  std::vector<std::string> events;
  // By default the engine reports page 0 at revision 4, which the event shows as [[0,4]]. A test
  // that wants another answer sets it before the job runs.
  std::expected<RevisionChanges, std::string> engine_answer = RevisionChanges{{0, 4}};

  // The callbacks capture this Recorder by pointer, so it must outlive the job.
  LoadJob job(TestDoc& doc, const fs::path& path, std::size_t pages) {
    LoadJob job;
    job.doc = TestDoc::id;
    job.path = path.string();
    job.page_count = pages;
    job.sessions = &doc.sessions;
    job.markups_loaded = [this](std::uint32_t, std::vector<std::vector<std::uint32_t>> lists) {
      engine_lists.push_back(std::move(lists));
      return engine_answer;
    };
    job.emit_ready = [this](const ordered_json& payload) { events.push_back(testing::text(payload)); };
    return job;
  }
};

TEST(LoadJob, AFileWithoutMarkupsIsReadyWithCountersAtOne) {
  TempDir dir;
  // The smallest size at which the fingerprint no longer covers the whole file.
  const auto bytes = numbered_bytes(fingerprint_tail + 1);
  TestDoc doc(3, /*ready=*/false);
  Recorder rec;
  load_markups_job(rec.job(doc, dir.write("a.pdf", bytes), 3));

  const DocSession& s = doc.session();
  EXPECT_EQ(s.store.load.kind, LoadState::Kind::ready);
  EXPECT_EQ(s.store.next_id, 1u);
  EXPECT_EQ(s.store.next_no, 1u);
  ASSERT_TRUE(s.fingerprint);
  EXPECT_EQ(s.fingerprint->length, fingerprint_tail + 1);
  // One byte past the tail: hashed from byte 1.
  EXPECT_EQ(s.fingerprint->sha256, sha256(std::span(bytes).subspan(1)));
  ASSERT_EQ(rec.engine_lists.size(), 1u);
  // One empty list per page, not an empty outer list: the engine gets an entry for all three pages
  // even when none has markups.
  EXPECT_EQ(rec.engine_lists[0], std::vector<std::vector<std::uint32_t>>(3));
  EXPECT_EQ(rec.events, std::vector<std::string>{R"({"doc":1,"changed":[[0,4]]})"});
  EXPECT_EQ(testing::text(doc.state()["meta"]["load"]), R"({"state":"ready"})");
  // The first markup added takes the id that `next_id` held after the load.
  EXPECT_EQ(doc.add(R"({"kind":"note","page":2,"geom":{"t":"point","p":[1,1]}})")["id"], 1);
}

TEST(LoadJob, FingerprintsTheWholeOfASmallFile) {
  // Exactly the tail's length, the largest file that is still hashed whole.
  const auto bytes = numbered_bytes(fingerprint_tail);
  EXPECT_EQ(fingerprint_of(bytes).sha256, sha256(bytes));
  const std::string abc = "abc";
  const auto f = fingerprint_of(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), 3));
  // First and last byte of the well-known SHA-256 digest of "abc", a check that doesn't rest on
  // the helper above.
  EXPECT_EQ(f.sha256[0], 0xba);
  EXPECT_EQ(f.sha256[31], 0xad);
  EXPECT_EQ(f.length, 3u);
}

TEST(LoadJob, AFileThatCannotBeReadLeavesTheDrawingViewOnly) {
  TempDir dir;
  TestDoc doc(2, /*ready=*/false);
  Recorder rec;
  // The directory exists but nothing was written under this name, so reading fails with the
  // system's own message, which must reach both the load state and the refusal below.
  load_markups_job(rec.job(doc, dir.path / "gone.pdf", 2));

  EXPECT_EQ(testing::text(doc.state()["meta"]["load"]),
            R"({"state":"failed","reason":"No such file or directory"})");
  // The engine hides nothing, so the pages keep the file's own appearances.
  ASSERT_EQ(rec.engine_lists.size(), 1u);
  EXPECT_EQ(rec.engine_lists[0], std::vector<std::vector<std::uint32_t>>(2));
  EXPECT_EQ(rec.events.size(), 1u);
  // Even a delete of no markups is refused, so the refusal comes from the failed load and not from
  // the ids.
  auto refused = doc.run(R"({"kind":"delete","ids":[]})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Markups can't be edited in this file: No such file or directory");
}

TEST(LoadJob, ADocumentClosedWhileLoadingGetsNothing) {
  TempDir dir;
  TestDoc doc(1, /*ready=*/false);
  // A second open document shows that the job looks up its own id only: this one must still be
  // loading afterwards.
  doc.sessions.docs.emplace(2, new_doc_session("/other.pdf", std::nullopt, 1));
  Recorder rec;
  LoadJob job = rec.job(doc, dir.write("a.pdf", numbered_bytes(10)), 1);
  // Closed after the job was built but before it runs, so the job reads the file and then finds no
  // session to fill.
  doc.sessions.docs.erase(TestDoc::id);
  load_markups_job(std::move(job));
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(doc.sessions.docs.at(2).store.load.kind, LoadState::Kind::loading);
}

TEST(LoadJob, AnEngineThatDoesNotAnswerStillFillsTheStore) {
  TempDir dir;
  TestDoc doc(1, /*ready=*/false);
  Recorder rec;
  // The job drops the engine's error: the event still goes out, with an empty list of changed
  // pages.
  rec.engine_answer = std::unexpected(std::string("engine stopped"));
  load_markups_job(rec.job(doc, dir.write("a.pdf", numbered_bytes(10)), 1));
  EXPECT_EQ(doc.session().store.load.kind, LoadState::Kind::ready);
  EXPECT_EQ(rec.events, std::vector<std::string>{R"({"doc":1,"changed":[]})"});
}

TEST(LoadJob, CountersFollowTheGreatestIdAndNumberRead) {
  TestDoc doc(2, /*ready=*/false);
  MarkupFileContents contents;
  // Ids are out of order, and the greatest id (3) and greatest number (9) sit on different
  // markups. The counters must therefore be taken separately, giving 4 and 10, and sorting must
  // bring id 1 to the front.
  for (auto [id, no] : {std::pair{3u, 2u}, std::pair{1u, 9u}, std::pair{2u, 4u}}) {
    Markup m;
    m.id = id;
    m.no = no;
    m.kind = MarkupKind::note;
    m.geom = GeomPoint{{1, 1}};
    contents.markups.push_back(m);
  }
  contents.scales = {Scale{2, "1:2"}};  // fewer than the pages: the rest have none
  fill_store(doc.session(), std::move(contents), Fingerprint{});
  const DocSession& s = doc.session();
  EXPECT_EQ(s.store.next_id, 4u);
  EXPECT_EQ(s.store.next_no, 10u);
  EXPECT_EQ(s.store.markups[0].id, 1u);
  EXPECT_EQ(s.stored_markups.size(), 3u);
  EXPECT_EQ(testing::text(doc.state()["scales"]), R"([{"mmPerPt":2,"label":"1:2"},null])");
  // The file's own scales are padded to the page count as well, not just the store's copy.
  EXPECT_EQ(s.file_sheet_scales.size(), 2u);
}

}  // namespace
}  // namespace velmo::markup
