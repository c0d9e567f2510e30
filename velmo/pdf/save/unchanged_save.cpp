/*
 * Handles a save for which the markups need no writing. In place it only confirms that the file on
 * disk is still the known one and reports written = false; for a new file it writes the original
 * bytes through a temp file. unchanged_markups_save wraps this as a task that finds the session
 * and holds the map's lock throughout, so the session pointer stays good during the disk work.
 */
#include "velmo/pdf/save/unchanged_save.h"

#include <mutex>

#include <fmt/format.h>

#include "velmo/markup/doc_meta.h"
#include "velmo/markup/fingerprint.h"
#include "velmo/pdf/save/save_pipeline.h"
#include "velmo/pdf/save/temp_file.h"

namespace velmo::pdf {
namespace fs = std::filesystem;

namespace {

using Result = std::expected<SaveResult, std::string>;

// A store with no saved position counts as unsaved. With saved at 5, a cursor at 6 is unsaved, and
// moving back to 5 makes it saved again.
bool markups_unsaved(const markup::DocSession& session) {
  const markup::MarkupStore& store = session.store;
  return !store.saved || *store.saved != store.cursor;
}

Result save_unchanged(markup::DocSession& session, const std::optional<fs::path>& dest, bool copy) {
  using Kind = markup::LoadState::Kind;
  if (session.store.load.kind == Kind::loading) return std::unexpected(std::string("Still reading this drawing's markups."));
  if (session.store.load.kind == Kind::failed)
    return std::unexpected(fmt::format("Velmo can't write markups into this file ({}).", session.store.load.reason));
  if (markups_unsaved(session)) return std::unexpected(std::string(kMarkupWriterMissing));

  const bool in_place = !dest || same_file_path(*dest, session.path);
  SaveResult result;
  if (in_place) {
    if (auto unchanged = check_original_unchanged(session, true); !unchanged) return std::unexpected(unchanged.error());
    result.path = session.path;
    result.name = file_name_text(session.path);
    result.written = false;
    result.meta = markup::doc_meta(session);
    return result;
  }
  auto original = check_original_unchanged(session, false);
  if (!original) return std::unexpected(original.error());
  // `dest` is set here, because a missing one counts as in place and has returned above.
  const fs::path temp = temp_path_for(*dest);
  if (auto wrote = write_temp_file(temp, {*original}); !wrote)
    return std::unexpected(fmt::format("could not write {}: {}", temp.string(), wrote.error()));
  if (auto replaced = replace_with_temp(temp, *dest); !replaced) {
    ::unlink(temp.c_str());
    return std::unexpected(fmt::format("could not replace {}: {}", dest->string(), replaced.error()));
  }
  if (!copy) {
    // The bytes may be just the known beginning of a file that has since grown, so the fingerprint
    // is taken from what was written, not from the old path.
    session.fingerprint = markup::fingerprint_of(*original);
    session.path = dest->string();
  }
  result.path = dest->string();
  result.name = file_name_text(*dest);
  result.written = true;
  result.meta = markup::doc_meta(session);
  return result;
}

}  // namespace

MarkupWriteTask unchanged_markups_save() {
  return [](markup::SessionMap& sessions, std::uint32_t doc, const std::optional<fs::path>& dest, bool copy,
            markup::Units, const fs::path&) -> Result {
    std::lock_guard lock(sessions.lock);
    markup::DocSession* session = markup::find_session(sessions, doc);
    if (!session) return std::unexpected(std::string(markup::closed_text));
    return save_unchanged(*session, dest, copy);
  };
}

}  // namespace velmo::pdf
