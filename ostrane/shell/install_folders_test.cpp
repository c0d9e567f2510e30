/*
 * Builds install layouts step by step in temporary folders and asks again after each step, so
 * every expectation depends on the files made before it.
 */
#include "ostrane/shell/install_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "velmo/base/shell_test_util.h"

namespace {

using namespace ostrane::shell;
using velmo::testing::TempDir;
using velmo::testing::write_file;
namespace fs = std::filesystem;

TEST(InstallFolders, PdfiumIsTheFirstCandidateFolderHoldingALibrary) {
  TempDir resources, program;
  EXPECT_EQ(pdfium_library_path(resources.path(), program.path()), ".");
  fs::create_directories(program / "pdfium/libpdfium.so");  // a folder of that name is no library
  EXPECT_EQ(pdfium_library_path(resources.path(), program.path()), ".");
  // The folder named libpdfium.so is still there; the search passes over it and tries the next
  // name in the same place.
  write_file(program / "pdfium/pdfium.dll", "");
  EXPECT_EQ(pdfium_library_path(resources.path(), program.path()), program / "pdfium");
  // Both candidates now hold a library, and the resource folder wins.
  write_file(resources / "pdfium/libpdfium.so", "");
  EXPECT_EQ(pdfium_library_path(resources.path(), program.path()), resources / "pdfium");
}

TEST(InstallFolders, QpdfBesideThePdfiumFolderThenOnThePath) {
  TempDir install, bin;
  const fs::path on_path = bin / "qpdf";
  write_file(on_path, "#!/bin/sh\n");
  ::chmod(on_path.c_str(), 0755);
  EXPECT_EQ(qpdf_path(install / "pdfium", bin.path().string()), on_path);
  EXPECT_EQ(qpdf_path(install / "pdfium", std::string()), std::nullopt);
  // The bundled file is empty and not made executable: being a regular file is enough to come
  // before the path.
  write_file(install / "qpdf/qpdf", "");
  EXPECT_EQ(qpdf_path(install / "pdfium", bin.path().string()), install / "qpdf/qpdf");
}

}  // namespace
