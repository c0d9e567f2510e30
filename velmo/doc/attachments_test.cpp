// Attached files added and removed through PDFium, and the size limit of a
// file chosen to attach.
#include "velmo/doc/attachments.h"

#include <unistd.h>

#include "velmo/doc/stamp_test_support.h"

namespace velmo::doc {
namespace {

using namespace velmo::doc::stamp_testing;
using pdf::testing::open_ok;
using pdf::testing::pdf_with_pages;
using pdf::testing::write_file;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// on_doc needs a value to answer, so `true` stands for success in the job and is dropped again
// here. The tests then see only success or the error text.
std::expected<void, std::string> attach(pdf::DocId doc, const std::string& name, const std::vector<std::uint8_t>& data) {
  auto done = on_doc<bool>(doc, [&](pdf::EngineDoc& d) -> pdf::EngineResult<bool> {
    auto added = attach_file(d, name, data);
    if (!added) return std::unexpected(added.error());
    return true;
  });
  if (!done) return std::unexpected(done.error());
  return {};
}

// Runs on one open document from start to end, so each step relies on the attachments left by the
// steps before it.
TEST(Attachments, TheSameNameTwiceIsRefusedAndDetachGivesTheBytesBack) {
  const auto doc = open_ok(write_file("attach.pdf", pdf_with_pages({{""}})));
  ASSERT_TRUE(attach(doc, "notes.txt", bytes_of("first")));
  auto twice = attach(doc, "notes.txt", bytes_of("second"));
  // The refusal must also leave the first file's bytes alone, which the detach further down
  // confirms by getting "first" back.
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "This PDF already has a file called notes.txt.");
  // Names differ by case, so this is a new file and not a duplicate.
  ASSERT_TRUE(attach(doc, "Notes.txt", bytes_of("other case")));
  ASSERT_TRUE(attach(doc, "Lageplan – Änderung.txt", bytes_of("ü")));

  auto names = on_doc<std::vector<std::string>>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<std::vector<std::string>> {
    return attachment_names(d);
  });
  ASSERT_TRUE(names);
  // Sorting frees the check from the order in which PDFium lists the files. Byte order puts the
  // capitals first: L, N, then n.
  std::sort(names->begin(), names->end());
  // The name with a dash and an umlaut must survive the way from UTF-8 to PDFium's wide text and
  // back.
  EXPECT_EQ(*names, (std::vector<std::string>{"Lageplan – Änderung.txt", "Notes.txt", "notes.txt"}));

  // The saved file carries them: qpdf lists the embedded files.
  const auto file = save_open_doc(doc, "attach-saved.pdf");
  EXPECT_NE(qdf_text(file).find("/EmbeddedFiles"), std::string::npos);

  auto removed = on_doc<std::vector<std::uint8_t>>(doc, [](pdf::EngineDoc& d) { return detach_file(d, "notes.txt"); });
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, bytes_of("first"));
  // "Notes.txt" is still attached here, so this also shows that detaching does not fall back to a
  // name that differs only in case.
  auto again = on_doc<std::vector<std::uint8_t>>(doc, [](pdf::EngineDoc& d) { return detach_file(d, "notes.txt"); });
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "That attached file is no longer in the PDF.");
  // Undo of the removal: the same name with the same bytes.
  ASSERT_TRUE(attach(doc, "notes.txt", *removed));
  auto back = on_doc<std::vector<std::uint8_t>>(doc, [](pdf::EngineDoc& d) { return detach_file(d, "notes.txt"); });
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, bytes_of("first"));
}

TEST(Attachments, AFileOver256MBIsRefusedBeforeItIsRead) {
  const fs::path big = pdf::testing::test_dir() / "big.bin";
  { std::ofstream(big) << ""; }
  // Stretches the empty file to 268,435,457 bytes, one over the limit, without the test having to
  // write that much data.
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kAttachLimit + 1)), 0);
  auto refused = read_attach_file(big);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "That file is over 256 MB: too big to attach.");

  // The file name holds a space and comes back without its folder.
  const auto small = write_file("small notes.txt", "hello");
  auto read = read_attach_file(small);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->name, "small notes.txt");
  EXPECT_EQ(read->bytes, bytes_of("hello"));

  // The message joins the path with the system's own text for the errno that stat left.
  auto missing = read_attach_file(pdf::testing::test_dir() / "no-such-file.txt");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Velmo could not read ")) << missing.error();
  EXPECT_TRUE(missing.error().ends_with(": No such file or directory")) << missing.error();
}

}  // namespace
}  // namespace velmo::doc
