/*
 * Saves a session's document in place or to another path. write_pdf_file refuses early on load
 * state and, in place, on a changed or oversized file; it then builds the markup update, writes a
 * temp file beside the work, lets qpdf rewrite that if needed, and only then replaces the target.
 * Unless a mere copy was asked for, the session is finally brought in line with the new file.
 * check_original_unchanged serves callers that need the original bytes themselves. Failures come
 * back as texts for the user.
 */
#include "velmo/pdf/save/save_pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "velmo/markup/doc_meta.h"
#include "velmo/markup/fingerprint.h"
#include "velmo/markup/save_files.h"
#include "velmo/pdf/file_read.h"
#include "velmo/pdf/save/kept_versions.h"
#include "velmo/pdf/save/qpdf_runs.h"
#include "velmo/text/utf8.h"

namespace velmo::pdf {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStillLoading = "Still reading this drawing's markups.";
constexpr std::string_view kChangedOnDisk =
    "The file changed on disk since Velmo opened it. Use Save as to keep your markups in a new file.";
constexpr std::string_view kTooBigInPlace =
    "This file is over 256 MB, too big for Velmo to keep a previous version of it, so page changes are saved to a "
    "new file.";
constexpr std::string_view kOriginalGoneForCopy =
    "The original file was changed, moved or deleted, and this drawing is too large for Velmo to keep a spare copy "
    "in memory, so the markups can't be written into a new file. Put the original file back where it was and try "
    "again.";

// Paths can hold bytes that aren't UTF-8, and the JSON library throws on those when it writes
// text. The decoder moves `pos` forward itself, so the loop has no step of its own.
std::string valid_text(std::string_view bytes) {
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) text::append_utf8(out, text::next_code_point_or_replacement(bytes, pos));
  return out;
}

// ENOTDIR counts as missing too: a folder on the way to the file has been replaced by something
// that isn't a folder.
bool not_found(int error) { return error == ENOENT || error == ENOTDIR; }

std::string open_error(const markup::DocSession& session, int error) {
  if (not_found(error))
    return fmt::format(
        "{} is no longer where Velmo opened it (it was moved or deleted). Use Save as to keep your markups in a new "
        "file.",
        file_name_text(session.path));
  return fmt::format("could not read {}: {}", session.path, system_error_text(error));
}

// The file's fingerprint as it is on disk now.
std::expected<markup::Fingerprint, std::string> fingerprint_on_disk(const markup::DocSession& session) {
  const markup::FileDescriptor file(::open(session.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(open_error(session, errno));
  auto found = markup::fingerprint_of_file(file.get());
  if (!found) return std::unexpected(fmt::format("could not read {}: {}", session.path, found.error()));
  return found;
}

std::vector<std::uint8_t> as_bytes(std::string text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// The in-place check without handing out the bytes: the whole file is read
// only when no spare copy stands for it. `bytes` gets the file when it was read.
std::expected<void, std::string> verify_in_place(const markup::DocSession& session,
                                                 std::vector<std::uint8_t>* bytes) {
  auto found = fingerprint_on_disk(session);
  if (!found) return std::unexpected(found.error());
  // With no recorded fingerprint there is nothing to compare, and the file is accepted as it is.
  if (session.fingerprint && *found != *session.fingerprint)
    return std::unexpected(std::string(kChangedOnDisk));
  // `bytes` stays untouched on this path, so a caller that wants the contents must take them from
  // the spare copy.
  if (session.spare_copy) return {};
  auto whole = read_whole_file(session.path);
  if (!whole) return std::unexpected(fmt::format("could not read {}: {}", session.path, whole.error()));
  std::vector<std::uint8_t> read = as_bytes(std::move(*whole));
  // The file was opened a second time for this read and may have changed since the first
  // fingerprint, so the bytes in hand are checked as well.
  if (session.fingerprint && markup::fingerprint_of(read) != *session.fingerprint)
    return std::unexpected(std::string(kChangedOnDisk));
  if (bytes) *bytes = std::move(read);
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> check_in_place(const markup::DocSession& session) {
  std::vector<std::uint8_t> bytes;
  if (auto verified = verify_in_place(session, &bytes); !verified) return std::unexpected(verified.error());
  if (session.spare_copy) return *session.spare_copy;
  return bytes;
}

// A spare copy answers without touching the disk, so saving to a new file works even after the
// original was deleted. Otherwise the file must still match, or at least begin with, the known
// contents.
std::expected<std::vector<std::uint8_t>, std::string> check_for_copy(const markup::DocSession& session) {
  if (session.spare_copy) return *session.spare_copy;
  auto whole = read_whole_file(session.path);
  if (!whole) return std::unexpected(std::string(kOriginalGoneForCopy));
  std::vector<std::uint8_t> bytes = as_bytes(std::move(*whole));
  if (!session.fingerprint) return bytes;
  const markup::Fingerprint& stored = *session.fingerprint;
  if (markup::fingerprint_of(bytes) == stored) return bytes;
  // With a stored length of 1000 and 1200 bytes on disk, the first 1000 are hashed; on a match
  // those 1000 are returned and the 200 added bytes are left out.
  if (bytes.size() > stored.length) {
    // Grown at its end only: the first stored-size bytes are the file we know.
    std::vector<std::uint8_t> known(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(stored.length));
    const markup::Fingerprint prefix = markup::fingerprint_of(known);
    if (prefix.sha256 == stored.sha256) return known;
  }
  return std::unexpected(std::string(kOriginalGoneForCopy));
}

// The guard is asked first because it costs no disk read. The "SAVEAS:" prefix sets the guard and
// size refusals apart from the plain error texts.
std::expected<void, std::string> in_place_checks(const markup::DocSession& session, const fs::path& target) {
  if (session.guard) return std::unexpected("SAVEAS:" + *session.guard);
  if (auto unchanged = verify_in_place(session, nullptr); !unchanged) return std::unexpected(unchanged.error());
  struct stat info{};
  // stat follows links, so the size is that of the file a link leads to. A file of exactly the
  // limit passes, and a failed stat skips the size test.
  if (::stat(target.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) > kInPlaceSizeLimit)
    return std::unexpected("SAVEAS:" + std::string(kTooBigInPlace));
  return {};
}

// Renaming onto a link would replace the link itself, so the temp file has to be aimed at the
// resolved path. If resolving fails, the target is used as given.
fs::path written_file(const fs::path& target) {
  std::error_code error;
  if (!fs::is_symlink(target, error)) return target;
  fs::path resolved = fs::weakly_canonical(target, error);
  return error ? target : resolved;
}

}  // namespace

// In place, the disk file is checked even when a spare copy exists, since it is about to be
// overwritten. For a new file the spare copy is enough.
std::expected<std::vector<std::uint8_t>, std::string> check_original_unchanged(const markup::DocSession& session,
                                                                               bool in_place) {
  return in_place ? check_in_place(session) : check_for_copy(session);
}

// Changes the session but takes no lock, so the caller must keep others away from it for the whole
// call.
std::expected<SaveResult, std::string> write_pdf_file(markup::DocSession& session, WriteRequest request,
                                                      const MarkupFileSteps& steps) {
  using Kind = markup::LoadState::Kind;
  if (session.store.load.kind == Kind::loading) return std::unexpected(std::string(kStillLoading));
  if (session.store.load.kind == Kind::failed)
    return std::unexpected(fmt::format("Velmo can't write markups into this file ({}).", session.store.load.reason));

  const fs::path own = session.path;
  const fs::path target = request.dest ? *request.dest : own;
  // Choosing the session's own path as the destination is still an in-place save and gets the same
  // checks and kept version.
  const bool in_place = !request.dest || same_file_path(*request.dest, own);
  if (in_place) {
    if (auto checked = in_place_checks(session, target); !checked) return std::unexpected(checked.error());
  }

  const SaveOptions& options = request.options;
  auto saved = build_saved_bytes(session, request.doc_bytes, options.password, request.labels, request.units, steps);
  if (!saved) return std::unexpected(saved.error());

  // A target that is a link is saved through it: the file it leads to is
  // replaced, and the link stays a link.
  const fs::path file = written_file(target);
  const fs::path temp = files::temp_path_for(file);
  // saved_parts returns views into request.doc_bytes and *saved, so neither may be moved or freed
  // before the write is done.
  if (auto wrote = files::write_temp_file(temp, saved_parts(request.doc_bytes, *saved)); !wrote)
    return std::unexpected(fmt::format("could not write {}: {}", temp.string(), wrote.error()));

  const bool qpdf_runs =
      options.security.kind != SecurityPlan::Kind::keep || options.optimize.has_value() || options.prune;
  if (qpdf_runs) {
    // qpdf works on the temp file with the document's current password. If it fails, the temp file
    // is removed and the target is left as it was.
    auto ran = run_qpdf_steps(options.qpdf_path, temp, options.security, options.optimize, options.prune,
                              options.password);
    if (!ran) {
      ::unlink(temp.c_str());
      return std::unexpected(ran.error());
    }
  }

  // Must come before the replace, because afterwards the old contents are no longer at this path.
  if (in_place) keep_previous_version(file, request.versions_root);

  if (auto replaced = files::replace_with_temp(temp, file); !replaced) {
    ::unlink(temp.c_str());
    return std::unexpected(fmt::format("could not replace {}: {}", target.string(), replaced.error()));
  }

  // A copy leaves the session tied to its old path, fingerprint and saved position.
  if (!request.copy) {
    std::vector<std::uint8_t> written;
    // qpdf has rewritten the temp file, so the bytes in memory no longer match what was saved and
    // the file must be read back. The new password is set first so that relinking sees the one
    // that opens the new file.
    if (qpdf_runs) {
      auto read = read_whole_file(file);
      if (!read) return std::unexpected(fmt::format("could not read back {}: {}", target.string(), read.error()));
      written = as_bytes(std::move(*read));
      session.password = password_after_save(options);
    } else if (saved->update.empty()) {
      written = std::move(request.doc_bytes);
    } else {
      // The 1 leaves room for the separator: 1000 document bytes and a 200-byte update reserve
      // 1201, one more than needed when no line feed goes in.
      written.reserve(request.doc_bytes.size() + 1 + saved->update.size());
      for (std::span<const std::uint8_t> part : saved_parts(request.doc_bytes, *saved))
        written.insert(written.end(), part.begin(), part.end());
    }
    // The target has already been replaced here, so an error means the session wasn't brought in
    // line, not that the old file is still there.
    if (auto verified = verify_saved_file(session, std::move(written), target.string(), steps); !verified)
      return std::unexpected(verified.error());
  }

  SaveResult result;
  // Reports the path that was asked for, not the file a link resolved to.
  result.path = valid_text(target.native());
  result.name = file_name_text(target);
  result.written = true;
  result.meta = markup::doc_meta(session);
  return result;
}

}  // namespace velmo::pdf
