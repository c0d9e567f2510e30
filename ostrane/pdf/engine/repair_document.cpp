/*
 * Repairs a damaged PDF in one pass on the engine: qpdf writes a copy into a private work folder,
 * open_document turns that copy into a session, and the session is then cut loose from it. The
 * copy is deleted on success and on failure alike, so the order run, open, delete, relabel
 * matters.
 */
#include "ostrane/pdf/engine/repair_document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>

#include "ostrane/pdf/engine/open_document.h"
#include "velmo/base/system_error.h"
#include "velmo/files/user_temp.h"
#include "velmo/save/qpdf_runs.h"

namespace ostrane::pdf {
namespace fs = std::filesystem;

// Only the last extension goes: "plan.v2.pdf" becomes "plan.v2 (repaired).pdf". The path is only
// composed; nothing is created or looked up on disk.
fs::path repaired_path(const fs::path& source) {
  std::string stem = path_text(source.stem());
  if (stem.empty()) stem = repaired_fallback_stem;
  return source.parent_path() / (stem + " (repaired).pdf");
}

std::expected<fs::path, std::string> work_folder(const std::string& name) {
  // The runtime folder is the user's own; the shared temporary folder gets a
  // folder per user, which must be ours and no link.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  // An empty XDG_RUNTIME_DIR counts as unset. Only the temporary-folder branch can set the error.
  fs::path base = runtime && *runtime ? fs::path(runtime) : fs::temp_directory_path(error);
  if (error) return std::unexpected(error.message());
  return velmo::files::private_folder(base / (runtime && *runtime ? name : fmt::format("{}-{}", name, ::geteuid())));
}

std::expected<void, std::string> run_qpdf_repair(const fs::path& qpdf, const fs::path& input, const fs::path& output) {
  return velmo::pdf::run_hidden(qpdf, {path_text(input), path_text(output)});
}

std::expected<DocState, std::string> repair_document(Engine& engine, const fs::path& input) {
  if (!engine.qpdf) return std::unexpected(std::string(kQpdfMissing));
  auto folder = work_folder("ostrane-repair");
  if (!folder) return std::unexpected(folder.error());
  const fs::path output = *folder / fmt::format("{}.pdf", engine.next_id);
  // A failed run may leave a partial output, so it is deleted before the error is returned.
  if (auto repaired = run_qpdf_repair(*engine.qpdf, input, output); !repaired) {
    ::unlink(output.c_str());
    return std::unexpected(repaired.error());
  }
  auto opened = open_document(engine, output, std::nullopt);
  ::unlink(output.c_str());
  if (!opened) return opened;
  DocSession& session = **find_doc(engine, opened->id);
  // The session still carries the work folder's path here, and so does the state in `opened`; the
  // state is therefore built again after these changes.
  session.path = repaired_path(input);
  session.untitled = true;
  // qpdf's repaired copy is gone: no file on disk is this document.
  session.opened_file.reset();
  return build_doc_state(session);
}

}  // namespace ostrane::pdf
