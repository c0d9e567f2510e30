// The load job with the real file reader: markups, page frames and write
// blocks from a PDF on disk reach the session, and new markups take their
// style sizes from the page as the file defines it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "tests/fixtures/pdf_objects_file.h"
#include "velmo/markup/load_job.h"
#include "velmo/markup/markup_test_doc.h"

namespace velmo::markup {
namespace {

namespace fs = std::filesystem;
using testing::TestDoc;

// Each file gets a directory of its own, and the destructor removes that directory with everything
// in it. The object therefore has to outlive every read of its path.
struct TempFile {
  fs::path path;
  explicit TempFile(const std::string& bytes) {
    std::string pattern = (fs::temp_directory_path() / "velmo-read-XXXXXX").string();
    path = fs::path(mkdtemp(pattern.data())) / "drawing.pdf";
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ~TempFile() { fs::remove_all(path.parent_path()); }
};

// Runs one load against the test's sessions and returns the lists given to the markups_loaded
// callback, or an empty vector if it was not called. The callback captures a local by reference,
// so it must not run after this function returns.
std::vector<std::vector<std::uint32_t>> load(TestDoc& doc, const fs::path& path, std::size_t pages) {
  std::vector<std::vector<std::uint32_t>> told;
  LoadJob job;
  job.doc = TestDoc::id;
  job.path = path.string();
  job.page_count = pages;
  job.sessions = &doc.sessions;
  job.read_markups = read_file_markups;
  // Records the lists and answers with an empty set of changes, which counts as success.
  job.markups_loaded = [&](std::uint32_t, std::vector<std::vector<std::uint32_t>> lists) {
    told = lists;
    return std::expected<RevisionChanges, std::string>(RevisionChanges{});
  };
  load_markups_job(std::move(job));
  return told;
}

TEST(LoadFromFile, NewMarkupsTakeTheSizesOfTheFilesPage) {
  struct Case {
    const char* entries;
    PageBox box;
    double width;  // of a new line: 0.8 × the page diagonal in thousands of points, to 5 decimals
  };
  // The Letter diagonal is the square root of 612² + 792², about 1000.9 points, and 0.8 × 1.0009
  // gives 0.80072. The second box measures 2384 by 1684 because its origin is subtracted; its last
  // field is 1 for one quarter turn, which leaves the diagonal as it is. In the third the crop box
  // counts, not the larger media box.
  const Case cases[] = {
      {"/MediaBox [0 0 612 792]", {0, 0, 612, 792, 0}, 0.80072},
      {"/MediaBox [100 50 2484 1734] /Rotate 90", {100, 50, 2484, 1734, 1}, 0.8 * std::hypot(2384, 1684) / 1000},
      {"/MediaBox [0 0 2592 1728] /CropBox [0 0 1296 864]", {0, 0, 1296, 864, 0}, 0.8 * std::hypot(1296, 864) / 1000},
  };
  for (const Case& c : cases) {
    auto pdf = fixtures::make_document({fixtures::TestPage{c.entries, {}}});
    TempFile file(pdf.file.build(pdf.catalog));
    // Starts not ready, so the ready state checked below has to come from the load.
    TestDoc doc(1, /*ready=*/false);
    load(doc, file.path, 1);
    ASSERT_EQ(doc.session().store.load.kind, LoadState::Kind::ready) << doc.session().store.load.reason;
    ASSERT_EQ(doc.session().store.page_boxes.size(), 1u);
    EXPECT_EQ(doc.session().store.page_boxes[0], c.box) << c.entries;
    // The line is sent without a style, so the width read back is the default worked out from the
    // page.
    const auto added = doc.add(R"({"kind":"line","page":0,"geom":{"t":"poly","pts":[[10,10],[82,10]]}})");
    // Half a unit of the fifth decimal, the most that rounding to five decimals can move the
    // width.
    EXPECT_NEAR(added["style"]["width"].get<double>(), c.width, 5e-6) << c.entries;
  }
}

TEST(LoadFromFile, MarkupsHiddenAnnotationsAndWriteBlockReachTheSession) {
  auto pdf = fixtures::make_document({
      fixtures::TestPage{"/MediaBox [0 0 595 842]",
                         {"<< /Subtype /Link /Rect [1 1 2 2] >>",
                          "<< /Subtype /Square /Rect [10 10 50 50] /Velmo << /No 4 >> >>",
                          "<< /Subtype /Stamp /Rect [10 10 50 50] >>"}},
      fixtures::TestPage{"/MediaBox [0 0 595 842]", {"<< /Subtype /Ink /InkList [[1 2 3 4]] >>"}}});
  std::string bytes = pdf.file.build(pdf.catalog);
  // A wrong startxref: the reader rebuilds the cross-reference table.
  bytes.replace(bytes.rfind("startxref\n") + 10, 3, "000");
  TempFile file(bytes);
  TestDoc doc(2, /*ready=*/false);
  const auto told = load(doc, file.path, 2);
  // The lists hold positions in each page's Annots. The square is at 1 because the link before it
  // still counts. The stamp is read as a markup of another kind and is not listed, so page one has
  // a single entry; the ink is at 0 on page two.
  EXPECT_EQ(told, (std::vector<std::vector<std::uint32_t>>{{1}, {0}}));
  const DocSession& s = doc.session();
  ASSERT_EQ(s.store.load.kind, LoadState::Kind::ready);
  ASSERT_EQ(s.store.markups.size(), 3u);
  EXPECT_EQ(s.store.next_no, 7u);  // 4, then the stamp 5 and the ink 6
  EXPECT_EQ(s.stored_markups.size(), 3u);
  ASSERT_TRUE(s.structure);
  ASSERT_TRUE(s.write_block);
  EXPECT_TRUE(s.write_block->reason.starts_with("This PDF's structure is damaged"));
  const auto state = doc.state();
  EXPECT_EQ(state["markups"].size(), 3u);
  // The state reports the reason of the write block as its readonly text, so the two must be the
  // same string.
  EXPECT_EQ(state["meta"]["readonly"], s.write_block->reason);
}

TEST(LoadFromFile, AFileWithAnotherPageCountFailsTheLoad) {
  auto pdf = fixtures::make_document({fixtures::TestPage{}});
  TempFile file(pdf.file.build(pdf.catalog));
  TestDoc doc(2, /*ready=*/false);
  const auto told = load(doc, file.path, 2);
  EXPECT_EQ(doc.session().store.load.kind, LoadState::Kind::failed);
  EXPECT_EQ(doc.session().store.load.reason, "page tree mismatch (1 vs 2)");
  // A failed load still calls back with one empty list for each of the two expected pages.
  EXPECT_EQ(told, std::vector<std::vector<std::uint32_t>>(2));
}

}  // namespace
}  // namespace velmo::markup
