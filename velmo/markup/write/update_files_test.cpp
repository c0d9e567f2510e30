// Updates of files of other makes: cross-reference streams, a header that
// does not start the file, files saved incrementally before, and files
// encrypted with the standard security handler.
#include <gtest/gtest.h>

#include "velmo/markup/write/update_test_support.h"

namespace velmo::markup {
namespace {

using namespace testing;

// Built from the source folder, so the tests find the corpus from whatever folder they are run in.
const fs::path corpus = fs::path(TEST_SOURCE_DIR) / ".." / "shared" / "corpus" / "pdf20examples";

// Adds one rectangle and one note on the first page, writes the file and
// checks what every update must keep; returns the saved bytes.
std::string add_markups_and_check(const fs::path& dir, const std::string& bytes,
                                  const std::string& password = "") {
  // An empty password means no password is passed at all, rather than a password of zero length.
  const OpenedFile original =
      OpenedFile::read(bytes, password.empty() ? std::nullopt : std::optional<std::string>(password));
  // The reason is read only if the check fails, which is just when writeBlock holds a value.
  EXPECT_FALSE(original.parsed.writeBlock) << original.parsed.writeBlock->reason;
  std::vector<Markup> markups = original.parsed.markups;
  // Relies on the last markup having the highest id. A file whose markups end at id 3 gets 4 for
  // the rectangle and 5 for the note.
  const std::uint32_t next = markups.empty() ? 1 : markups.back().id + 1;
  Markup rect = sample(next, MarkupKind::rect, GeomRect{{30, 40, 120, 60}});
  // The accented letter is two bytes in UTF-8 and lies outside ASCII, so the text has to survive a
  // real change of encoding on its way into the file and back. The encryption test looks for this
  // same text.
  rect.comment = "Caf\xC3\xA9 (north)";
  markups.push_back(rect);
  markups.push_back(sample(next + 1, MarkupKind::note, GeomPoint{{200, 80}}));
  auto update = original.update(markups);
  EXPECT_TRUE(update.has_value()) << (update ? "" : update.error());
  // The outer level is failure, the inner one is "nothing to write". Neither leaves anything to
  // check, and the empty result lets a caller notice.
  if (!update || !*update) return {};
  const std::string saved = original.with(**update);
  write_bytes(dir / "saved.pdf", saved);
  EXPECT_TRUE(saved.starts_with(original.bytes));
  // Both numbers are compared as they stand in the files, so this also holds where offsets count
  // from a header further in.
  EXPECT_EQ(prev_of_last_trailer((*update)->bytes), last_startxref(original.bytes));
  expect_qpdf_clean(dir / "saved.pdf", password);

  const OpenedFile reopened =
      OpenedFile::read(saved, password.empty() ? std::nullopt : std::optional<std::string>(password));
  EXPECT_EQ(reopened.parsed.markups.size(), markups.size());
  bool found = false;
  // The rectangle is looked up by nm, the name given to it in sample(), so its place in the list
  // that is read back does not matter.
  for (const Markup& m : reopened.parsed.markups)
    if (m.nm == rect.nm) {
      found = true;
      EXPECT_EQ(m.comment, rect.comment);
      EXPECT_EQ(m.kind, MarkupKind::rect);
    }
  EXPECT_TRUE(found);
  // Saving what was just read must succeed and yet give no update. If a value changed on the way
  // through the file, it would show here as a second update.
  auto again = reopened.update(reopened.parsed.markups);
  EXPECT_TRUE(again && !*again);
  return saved;
}

TEST(UpdateFiles, AFileWithACrossReferenceStreamGetsAStream) {
  const fs::path dir = test_folder("xref-stream");
  write_bytes(dir / "plain.pdf", sheets_pdf());
  const auto made = run_command("qpdf --object-streams=generate " + quoted(dir / "plain.pdf") + " " +
                                quoted(dir / "streams.pdf"));
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string bytes = read_bytes(dir / "streams.pdf");
  // Guards the fixture: on a file with a plain table the checks below would be testing the wrong
  // branch.
  ASSERT_TRUE(OpenedFile::read(bytes).parsed.structure->xrefStream);
  const std::string saved = add_markups_and_check(dir, bytes);
  // Cuts off the old file, whose own cross-reference stream would otherwise satisfy the searches.
  const std::string update = saved.substr(bytes.size());
  EXPECT_NE(update.find("/Type /XRef"), std::string::npos);
  // One byte of entry type, four of offset and two of generation; four are enough because the
  // offsets here are far below 4 GiB.
  EXPECT_NE(update.find("/W [1 4 2]"), std::string::npos);
  EXPECT_EQ(update.find("\ntrailer\n"), std::string::npos);
}

TEST(UpdateFiles, OffsetsCountFromTheHeaderWhenJunkComesFirst) {
  const fs::path dir = test_folder("offset");
  const std::string bytes = read_bytes(corpus / "PDF 2.0 with offset start.pdf");
  ASSERT_FALSE(bytes.starts_with("%PDF-"));
  const OpenedFile original = OpenedFile::read(bytes);
  // Together with the check above, makes sure the corpus file really has bytes ahead of its
  // header; otherwise the test would pass without trying the shifted offsets.
  ASSERT_GT(original.parsed.structure->headerOffset, 0u);
  add_markups_and_check(dir, bytes);
}

TEST(UpdateFiles, AFileSavedIncrementallyBeforeChainsToItsLastSection) {
  const fs::path dir = test_folder("incremental");
  // Such a file has more than one startxref. The helper compares the new Prev with the last of
  // them, so chaining to an older section would fail.
  add_markups_and_check(dir, read_bytes(corpus / "PDF 2.0 via incremental save.pdf"));
}

TEST(UpdateFiles, EveryCorpusFileTakesAnUpdate) {
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".pdf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const fs::path dir = test_folder("corpus-" + entry.path().stem().string());
    const std::string bytes = read_bytes(entry.path());
    // A file whose cross-reference had to be rebuilt has no section to chain
    // to; the reader blocks writing into it, and so does the save.
    if (OpenedFile::read(bytes).parsed.structure->xrefOffset == 0) {
      EXPECT_TRUE(OpenedFile::read(bytes).parsed.writeBlock.has_value());
      continue;
    }
    add_markups_and_check(dir, bytes);
  }
}

TEST(UpdateFiles, AFileWithoutALineBreakAtTheEndGetsOne) {
  const fs::path dir = test_folder("no-eol");
  // Without its final line feeds the file ends in the letters of its end marker, and the update
  // must not start on that same line.
  std::string bytes = sheets_pdf();
  while (bytes.back() == '\n') bytes.pop_back();
  const std::string saved = add_markups_and_check(dir, bytes);
  // The index is the old length, so this is the first byte added. The offsets in the update have
  // to count it too.
  EXPECT_EQ(saved[bytes.size()], '\n');
}

TEST(UpdateFiles, EncryptedFilesGetObjectsEncryptedTheSameWay) {
  struct Case {
    std::string name;
    std::string options;
  };
  // The options start with the key length in bits. RC4 is what makes the weak-crypto switch
  // necessary in the command below.
  const Case cases[] = {
      {"rc4-128", "128 --use-aes=n"},
      {"aes-128", "128 --use-aes=y"},
      {"aes-256", "256"},
      {"rc4-40", "40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = test_folder("encrypted-" + c.name);
    write_bytes(dir / "plain.pdf", sheets_pdf());
    const auto made = run_command("qpdf --allow-weak-crypto --encrypt user owner " + c.options + " -- " +
                                  quoted(dir / "plain.pdf") + " " + quoted(dir / "locked.pdf"));
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string saved = add_markups_and_check(dir, read_bytes(dir / "locked.pdf"), "user");
    // On an empty string the search for "north" would pass for no reason, and substr would throw.
    ASSERT_FALSE(saved.empty());
    // The comment is not in the file in clear, and the update names the
    // file's own Encrypt object instead of writing another.
    EXPECT_EQ(saved.find("north"), std::string::npos);
    // Only the appended part is searched, since the locked file has an Encrypt dictionary of its
    // own.
    const std::string update = saved.substr(read_bytes(dir / "locked.pdf").size());
    EXPECT_EQ(update.find("/Filter /Standard"), std::string::npos);
    EXPECT_NE(update.find("/Encrypt "), std::string::npos);
    // Another reader decrypts it too.
    const auto shown = run_command("qpdf --password=user --qdf --object-streams=disable " +
                                   quoted(dir / "saved.pdf") + " -");
    // The hex string is UTF-16 with its byte order mark: feff, then 0043 0061 0066 00e9 for "Café"
    // and 0020 for the space. Finding it shows that the comment was encrypted with the key qpdf
    // derives from the password.
    EXPECT_NE(shown.output.find("<feff00430061006600e90020"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmo::markup
