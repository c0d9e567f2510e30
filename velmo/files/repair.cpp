/*
 * Runs the qpdf program to rewrite a damaged PDF as a new file. The output goes to a temporary
 * path derived from the destination and is renamed into place only after qpdf succeeds, so a
 * failed run leaves an existing destination as it was. Paths become valid UTF-8 text before they
 * are passed on or returned.
 */
#include "velmo/files/repair.h"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "velmo/base/file_paths.h"
#include "velmo/base/system_error.h"
#include "velmo/base/temp_file.h"
#include "velmo/save/qpdf_runs.h"
#include "velmo/text/utf8.h"

namespace velmo::files {
namespace fs = std::filesystem;

namespace {

std::string valid_text(std::string_view bytes) {
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) text::append_utf8(out, text::next_code_point_or_replacement(bytes, pos));
  return out;
}

// qpdf would take a leading '-' or '@' for an option or an argument file.
std::string qpdf_file_argument(const fs::path& path) {
  std::string text = valid_text(path.native());
  // A relative "-scan.pdf" becomes "./-scan.pdf", which names the same file; an absolute path
  // starts with '/' and passes unchanged.
  if (!text.empty() && (text.front() == '-' || text.front() == '@')) text.insert(0, "./");
  return text;
}

}  // namespace

fs::path repaired_copy_path(const fs::path& source) {
  std::string stem = valid_text(source.stem().native());
  if (stem.empty()) stem = "Document";
  return source.parent_path() / (stem + " (repaired).pdf");
}

std::expected<std::string, std::string> repair_file(const fs::path& qpdf, const fs::path& source, const fs::path& dest) {
  const fs::path temp = temp_path_for(dest);
  // No options: qpdf recovers what it can while reading and writes it out.
  auto ran = pdf::run_hidden(qpdf, {qpdf_file_argument(source), qpdf_file_argument(temp)});
  if (!ran) {
    ::unlink(temp.c_str());
    return std::unexpected(fmt::format("This PDF is too damaged to repair ({}).", ran.error()));
  }
  // The rename replaces an existing destination in one step, so a reader sees either the old file
  // or the complete new one.
  if (::rename(temp.c_str(), dest.c_str()) != 0) {
    // Kept before the unlink, which may overwrite errno with its own result.
    const int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected(system_error_text(error));
  }
  return valid_text(dest.native());
}

}  // namespace velmo::files
