// Repairing damaged files with the real qpdf.
#include <gtest/gtest.h>

#include "velmo/files/files_test_support.h"
#include "velmo/files/repair.h"
#include "velmo/save/save_test_support.h"

namespace velmo::files {
namespace {
using namespace testing;

const fs::path kQpdf = "/usr/bin/qpdf";

// A good file whose cross-reference table points at the wrong places.
std::string damaged_pdf() {
  // Two pages, so that the test can look for text on the second one after the repair.
  std::string bytes = numbered_pages(2);
  const std::size_t xref = bytes.find("xref\n");
  // A table entry is a ten-digit offset followed by " 00000 n", so the offset starts ten bytes
  // before the match. Overwriting digits with digits keeps the file's length, and the table itself
  // stays where startxref says it is. Free entries end in 'f' and are not touched.
  for (std::size_t at = bytes.find(" 00000 n", xref); at != std::string::npos; at = bytes.find(" 00000 n", at + 1))
    bytes.replace(at - 10, 10, "0000000003");
  return bytes;
}

TEST(RepairFile, WritesAReadableCopyAndLeavesTheOriginal) {
  const fs::path dir = pdf::testing::fresh_dir("repair");
  const fs::path source = dir / "Site.pdf";
  pdf::testing::spit(source, damaged_pdf());
  const std::string original = pdf::testing::slurp(source);
  auto written = repair_file(kQpdf, source, repaired_copy_path(source));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, (dir / "Site (repaired).pdf").string());
  // qpdf exits with 0 only when it has neither errors nor warnings, so the copy must have a sound
  // table and not merely be recoverable again.
  EXPECT_EQ(command_output("qpdf --check " + quoted(fs::path(*written)) + " >/dev/null 2>&1; echo $?"), "0\n");
  EXPECT_NE(page_text(fs::path(*written), 2).find("Page2"), std::string::npos);
  EXPECT_EQ(pdf::testing::slurp(source), original);
}

TEST(RepairFile, TooDamagedGivesQpdfsWordsAndLeavesNothing) {
  const fs::path dir = pdf::testing::fresh_dir("hopeless");
  const fs::path source = dir / "noise.pdf";
  pdf::testing::spit(source, "this was never a PDF file");
  const fs::path dest = dir / "kept.pdf";
  // The destination exists beforehand, which lets the test show that a failed repair does not
  // replace it.
  pdf::testing::spit(dest, "an earlier file");
  auto written = repair_file(kQpdf, source, dest);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().rfind("This PDF is too damaged to repair (", 0), 0u) << written.error();
  EXPECT_NE(written.error().find("noise.pdf"), std::string::npos) << written.error();
  EXPECT_EQ(written.error().back(), '.');
  EXPECT_EQ(pdf::testing::slurp(dest), "an earlier file");
  // The source and the earlier file; a third entry would be a leftover temporary file.
  EXPECT_EQ(folder_count(dir), 2u);
}

TEST(RepairFile, AMissingSourceOrFolderIsQpdfsMessage) {
  const fs::path dir = pdf::testing::fresh_dir("missing");
  auto gone = repair_file(kQpdf, dir / "gone.pdf", dir / "out.pdf");
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().find("No such file"), std::string::npos) << gone.error();
  pdf::testing::spit(dir / "Site.pdf", numbered_pages(1));
  // The parent folder is never made, so the source is readable but qpdf has nowhere to write its
  // output.
  auto nowhere = repair_file(kQpdf, dir / "Site.pdf", dir / "no folder" / "out.pdf");
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error().rfind("This PDF is too damaged to repair (", 0), 0u);
  // Only Site.pdf, so neither failed call left an output or a temporary file here.
  EXPECT_EQ(folder_count(dir), 1u);
}

}  // namespace
}  // namespace velmo::files
