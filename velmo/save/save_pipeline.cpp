/*
 * Turns a document's bytes into a finished file and brings the session in line with it. Refusals
 * come first, then the bytes are built in memory and written to a temporary file, which qpdf may
 * rework before it takes the target's place. Until that replacement the target is untouched, so an
 * earlier failure leaves the old file as it was. Unless a copy was asked for, the written bytes
 * are then verified into the session; an error at that stage is returned although the new file is
 * already on disk.
 */
#include "velmo/save/save_pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "velmo/base/file_paths.h"
#include "velmo/base/read_at.h"
#include "velmo/markup/doc_meta.h"
#include "velmo/markup/fingerprint.h"
#include "velmo/markup/save_files.h"
#include "velmo/base/file_read.h"
#include "velmo/save/kept_versions.h"
#include "velmo/doc/metadata_filter_repair.h"
#include "velmo/save/qpdf_runs.h"
#include "velmo/text/utf8.h"

namespace velmo::pdf {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStillLoading = "Still reading this drawing's markups.";
constexpr std::string_view kTooBigInPlace =
    "This file is over 256 MB, too big for Velmo to keep a previous version of it, so page changes are saved to a "
    "new file.";

// File names on Linux are plain bytes and needn't be UTF-8, so invalid sequences are replaced
// before the path goes into the result. The decoder advances pos itself, which is why the loop has
// no step.
std::string valid_text(std::string_view bytes) {
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) text::append_utf8(out, text::next_code_point_or_replacement(bytes, pos));
  return out;
}

std::vector<std::uint8_t> as_bytes(std::string text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// The checked original, read whole when no spare copy stands for it (none
// then). Read whole, it is compared once more: it may have changed since its
// tail was read.
std::expected<std::optional<std::vector<std::uint8_t>>, std::string> checked_original(
    const markup::DocSession& session, bool in_place) {
  auto original = markup::check_original_unchanged(session, in_place);
  if (!original) return std::unexpected(original.error());
  if (!original->file) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(original->size));
  // The read stops at the size the check returned. For a copy, a file that has only grown
  // therefore yields its known start, without what was appended.
  if (auto read = files::read_at(original->file.get(), bytes.data(), bytes.size(), 0); !read)
    return std::unexpected(in_place ? fmt::format("could not read {}: {}", session.path, read.error())
                                    : std::string(markup::original_gone_text));
  if (session.fingerprint && markup::fingerprint_of(bytes) != *session.fingerprint)
    return std::unexpected(std::string(in_place ? markup::changed_on_disk_text : markup::original_gone_text));
  return bytes;
}

// Runs from the cheapest refusal to the dearest read: a guard needs no disk access. The bytes from
// the original check are dropped, as only the verdict matters here.
std::expected<void, std::string> in_place_checks(const markup::DocSession& session, const fs::path& target) {
  if (session.guard) return std::unexpected("SAVEAS:" + *session.guard);
  if (auto unchanged = checked_original(session, true); !unchanged) return std::unexpected(unchanged.error());
  struct stat info{};
  // The comparison is strict: 268,435,456 bytes pass and one more is refused. stat follows links,
  // so a linked target is judged by the file behind it.
  if (::stat(target.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) > kInPlaceSizeLimit)
    return std::unexpected("SAVEAS:" + std::string(kTooBigInPlace));
  return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> check_original_unchanged(const markup::DocSession& session,
                                                                               bool in_place) {
  auto original = checked_original(session, in_place);
  if (!original) return std::unexpected(original.error());
  if (*original) return std::move(**original);
  // Reached when the check gave no bytes, which by its contract means that a spare copy stands for
  // the original. The dereference depends on that.
  return *session.spare_copy;
}

std::expected<SaveResult, std::string> write_pdf_file(markup::DocSession& session, WriteRequest request,
                                                      const MarkupFileSteps& steps) {
  using Kind = markup::LoadState::Kind;
  // Until loading ends the store may lack markups that the file has, so bytes built from it now
  // could be incomplete.
  if (session.store.load.kind == Kind::loading) return std::unexpected(std::string(kStillLoading));
  if (session.store.load.kind == Kind::failed)
    return std::unexpected(fmt::format("Velmo can't write markups into this file ({}).", session.store.load.reason));

  const fs::path own = session.path;
  const fs::path target = request.dest ? *request.dest : own;
  // A destination that leads to the session's own file counts as in place, so choosing the same
  // name in a save dialog can't skip the guard, the change check or the kept version.
  const bool in_place = !request.dest || same_file_path(*request.dest, own);
  if (in_place) {
    if (auto checked = in_place_checks(session, target); !checked) return std::unexpected(checked.error());
  }

  const SaveOptions& options = request.options;
  // Before the markups, so that their update follows the repair's.
  if (auto repaired = velmo::doc::repair_metadata_filters(request.doc_bytes, options.password); !repaired)
    return std::unexpected(repaired.error());
  // The update is made for these exact document bytes. They must not change afterwards, as both
  // the write and the read-back join them with it.
  auto saved = build_saved_bytes(session, request.doc_bytes, options.password, request.labels, request.units, steps);
  if (!saved) return std::unexpected(saved.error());

  // A target that is a link is saved through it: the file it leads to is
  // replaced, and the link stays a link.
  const fs::path file = files::written_file(target);
  // The temporary lies beside the file it will replace, because a rename is only possible within
  // one file system.
  const fs::path temp = files::temp_path_for(file);
  if (auto wrote = files::write_temp_file(temp, saved_parts(request.doc_bytes, *saved)); !wrote)
    return std::unexpected(fmt::format("could not write {}: {}", temp.string(), wrote.error()));

  const bool qpdf_runs =
      options.security.kind != SecurityPlan::Kind::keep || options.optimize.has_value() || options.prune;
  if (qpdf_runs) {
    auto ran = run_qpdf_steps(options.qpdf_path, temp, options.security, options.optimize, options.prune,
                              options.password);
    if (!ran) {
      ::unlink(temp.c_str());
      return std::unexpected(ran.error());
    }
  }

  // In place, the file being replaced is kept as a version.
  auto replaced = in_place ? replace_keeping_version(temp, file, request.versions_root)
                           : files::replace_with_temp(temp, file);
  if (!replaced) {
    ::unlink(temp.c_str());
    return std::unexpected(fmt::format("could not replace {}: {}", target.string(), replaced.error()));
  }

  if (!request.copy) {
    std::vector<std::uint8_t> written;
    // qpdf has rewritten the file, so the bytes in memory no longer match the disk and the result
    // is read back. The session's password is updated before verification, as the plan may have
    // changed it.
    if (qpdf_runs) {
      auto read = read_whole_file(file);
      if (!read) return std::unexpected(fmt::format("could not read back {}: {}", target.string(), read.error()));
      written = as_bytes(std::move(*read));
      session.password = password_after_save(options);
    } else if (saved->update.empty()) {
      written = std::move(request.doc_bytes);
    } else {
      // The extra byte leaves room for the separator that may stand between the document and the
      // update.
      written.reserve(request.doc_bytes.size() + 1 + saved->update.size());
      for (std::span<const std::uint8_t> part : saved_parts(request.doc_bytes, *saved))
        written.insert(written.end(), part.begin(), part.end());
    }
    if (auto verified = verify_saved_file(session, std::move(written), target.string(), steps); !verified)
      return std::unexpected(verified.error());
  }

  SaveResult result;
  result.path = valid_text(target.native());
  result.name = file_name_text(target);
  result.written = true;
  // Taken after verification, so it describes the session as it now stands. The content flag is
  // still as the caller left it.
  result.meta = markup::doc_meta(session);
  return result;
}

}  // namespace velmo::pdf
