/*
 * Locates PDFium and qpdf by looking for regular files, without loading or running them. The
 * folder found for PDFium is the starting point for qpdf, which is looked for beside it before the
 * path variable.
 */
#include "ostrane/shell/install_folders.h"

#include <array>
#include <system_error>

#include "velmo/services/speech_voice.h"

namespace ostrane::shell {
namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& path) {
  // With the error code, a path that cannot be examined counts as no file instead of throwing.
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

fs::path pdfium_library_path(const fs::path& resource_folder, const fs::path& program_folder) {
  constexpr std::array kNames = {"libpdfium.so", "pdfium.dll", "libpdfium.dylib"};
  for (const fs::path& folder : {resource_folder / "pdfium", program_folder / "pdfium"}) {
    for (const char* name : kNames)
      if (is_file(folder / name)) return folder;
  }
  return ".";
}

std::optional<fs::path> qpdf_path(const fs::path& pdfium_folder, const std::optional<std::string>& path_variable) {
  // "/opt/app/pdfium" gives "/opt/app", so the bundled program is "/opt/app/qpdf/qpdf"; "." is
  // kept as it is.
  fs::path install = pdfium_folder.has_filename() && pdfium_folder != "." ? pdfium_folder.parent_path() : pdfium_folder;
  fs::path bundled = install / "qpdf" / "qpdf";
  if (is_file(bundled)) return bundled;
  return velmo::shell::program_on_path("qpdf", path_variable);
}

}  // namespace ostrane::shell
