/*
 * Checks the parts of set-up that need no engine or shell: where PDFium and qpdf are looked for,
 * which document is opened ahead of the page, and how the command line is collected. The folder
 * tests build small install trees in scratch folders and pass the search path as a value, so the
 * machine's own PATH plays no part. Files hold dummy bytes, since these lookups go by name, file
 * type and permissions.
 */
#include "velmo/shell/setup.h"

#include <gtest/gtest.h>

#include "velmo/base/shell_test_util.h"

namespace {

namespace fs = std::filesystem;
using velmo::testing::TempDir;
using velmo::testing::write_file;

// Setting the owner's execute bit is what sets this apart from a plain write_file, whose result
// the path search must pass over.
void make_program(const fs::path& path) {
  write_file(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all);
}

TEST(InstallFolders, PdfiumBesideTheProgramElseTheWorkingFolder) {
  TempDir dir;
  EXPECT_EQ(velmo::shell::find_install_folders(dir.path(), std::nullopt).pdfium_folder, fs::path("."));
  fs::create_directories(dir / "pdfium" / "libpdfium.so");  // a folder is no library
  EXPECT_EQ(velmo::shell::find_install_folders(dir.path(), std::nullopt).pdfium_folder, fs::path("."));
  // A second scratch folder, because in the first one a folder already holds the library's name.
  TempDir other;
  write_file(other / "pdfium" / "libpdfium.so", "ELF");
  EXPECT_EQ(velmo::shell::find_install_folders(other.path(), std::nullopt).pdfium_folder, other / "pdfium");
}

TEST(InstallFolders, QpdfBesideTheProgramThenOnThePath) {
  TempDir install, bin1, bin2;
  make_program(bin2 / "qpdf");
  write_file(bin1 / "qpdf", "not executable");
  // The doubled colon leaves an empty entry between the folders, and the search has to get past it
  // as well as past the file without execute permission.
  const std::string path = bin1.path().string() + "::" + bin2.path().string();
  EXPECT_EQ(velmo::shell::find_install_folders(install.path(), path).qpdf_program, bin2 / "qpdf");
  EXPECT_EQ(velmo::shell::find_install_folders(install.path(), std::nullopt).qpdf_program, std::nullopt);
  EXPECT_EQ(velmo::shell::find_install_folders(install.path(), bin1.path().string()).qpdf_program, std::nullopt);
  // From here the bundled copy exists and wins, though the same path still leads to a usable qpdf
  // in bin2.
  make_program(install / "qpdf" / "qpdf");
  EXPECT_EQ(velmo::shell::find_install_folders(install.path(), path).qpdf_program, install / "qpdf" / "qpdf");
}

TEST(PreOpen, FirstPdfUnlessTheFirstVerbCombinesOrCompares) {
  TempDir dir;
  for (const char* name : {"a.pdf", "b.pdf", "A.PDF"}) write_file(dir / name, "%PDF");
  write_file(dir / "t.txt", "x");
  // A folder with a PDF name, which must not be taken for a document.
  fs::create_directories(dir / "x.pdf");
  const std::string a = (dir / "a.pdf").string(), b = (dir / "b.pdf").string();
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> opened;
  };
  // Verbs are case-sensitive and the first one decides, so --COMBINE does not stop the pre-open
  // and a --combine after --compress does not either. In the last row the only argument stands in
  // the program's place and is not read as a document.
  const Case cases[] = {
      {{"velmo", "--compress", a}, a},
      {{"velmo", "--combine", a, b}, std::nullopt},
      {{"velmo", "--compare", a, b}, std::nullopt},
      {{"velmo", "--COMBINE", a}, a},
      {{"velmo", "--compress", "--combine", a}, a},
      {{"velmo", "--combine", "--compress", a}, std::nullopt},
      {{"velmo", (dir / "A.PDF").string()}, (dir / "A.PDF").string()},
      {{"velmo", (dir / "x.pdf").string(), (dir / "t.txt").string(), (dir / "none.pdf").string(), "--x.pdf"},
       std::nullopt},
      {{"velmo", b, a}, b},
      {{a}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(velmo::shell::path_to_pre_open(c.args), c.opened) << ::testing::PrintToString(c.args);
}

TEST(CommandLine, EveryArgumentInOrder) {
  char program[] = "velmo", first[] = "--compare", second[] = "a b.pdf";
  // Ends in a null pointer as main's argv does; the count of 3 leaves it out.
  char* argv[] = {program, first, second, nullptr};
  EXPECT_EQ(velmo::shell::collect_args(3, argv), (std::vector<std::string>{"velmo", "--compare", "a b.pdf"}));
}

}  // namespace
