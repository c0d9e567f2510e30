/*
 * Appends a session's markups to the bytes its drawing was opened from and puts the result in the
 * target's place. The refusals come first; then the update is built in memory, the original bytes
 * and the update go to a temporary file, and that file replaces the target. The session is rebound
 * after the replacement has succeeded, so a failed write or rename leaves it on its old file. The
 * stored markups, scales, structure and fingerprint set at that point are what the next save
 * starts from.
 */
#include "velmo/save/write_markups_task.h"

#include <map>
#include <span>
#include <utility>

#include <unistd.h>

#include "velmo/base/file_paths.h"
#include "velmo/base/temp_file.h"
#include "velmo/markup/fingerprint.h"
#include "velmo/markup/parse/file_structure.h"
#include "velmo/markup/parse/parse_markups.h"
#include "velmo/markup/save_files.h"
#include "velmo/markup/write/incremental_update.h"

namespace velmo::markup {

namespace fs = std::filesystem;

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

pdf::SaveResult result_for(const DocSession& session, const fs::path& path, bool written) {
  pdf::SaveResult result;
  result.path = path.string();
  result.name = files::file_name_text(path);
  result.written = written;
  result.meta = doc_meta(session);
  return result;
}

// The session now stands on what was written.
void bind_to_update(DocSession& session, bool line_feed, UpdateOutput& update) {
  if (session.spare_copy) {
    // A 1000-byte copy without a final line break and a 200-byte update make 1201 bytes. Past the
    // limit the copy is dropped, since one that lacks the update would no longer match the file.
    const std::size_t grown = session.spare_copy->size() + (line_feed ? 1 : 0) + update.bytes.size();
    if (grown > max_kept_file_bytes) {
      session.spare_copy.reset();
    } else {
      if (line_feed) session.spare_copy->push_back('\n');
      session.spare_copy->insert(session.spare_copy->end(), update.bytes.begin(), update.bytes.end());
    }
  }
  // The structure is shared by pointer, so a changed copy takes its place and holders of the old
  // one see no change.
  auto structure = std::make_shared<FileStructure>(*session.structure);
  structure->xrefOffset = update.xrefOffset;
  structure->maxObject = update.maxObject;
  for (auto& [index, rec] : update.pages)
    if (index < structure->pages.size()) structure->pages[index] = std::move(rec);
  session.structure = std::move(structure);
  for (Markup& m : session.store.markups) {
    if (auto origin = update.origins.find(m.id); origin != update.origins.end()) m.origin = origin->second;
    // Replies are found by markup id and position, so their order must still be the one the update
    // was built from; the caller's lock sees to that.
    for (std::size_t i = 0; i < m.replies.size(); ++i)
      if (auto id = update.replyObjects.find({m.id, i}); id != update.replyObjects.end())
        m.replies[i].object = id->second;
  }
  // Runs after the loop because the undo steps hold copies of markups that need the new origins
  // too.
  follow_file_links(session.store);
}

}  // namespace

std::expected<pdf::SaveResult, std::string> write_markups_task(SessionMap& sessions, std::uint32_t doc,
                                                          const std::optional<std::string>& dest, bool copy,
                                                          Units units, const ReplaceInPlace& replace_in_place) {
  std::lock_guard lock(sessions.lock);
  DocSession* session = find_session(sessions, doc);
  if (!session) return std::unexpected(std::string(closed_text));
  const LoadState& load = session->store.load;
  if (load.kind == LoadState::Kind::loading) return std::unexpected("Still reading this drawing's markups.");
  if (load.kind == LoadState::Kind::failed)
    return std::unexpected("Velmo can't write markups into this file (" + load.reason + ").");
  if (session->content_dirty || session->pages_changed || session->page_uids != session->file_page_uids)
    return std::unexpected("Pages were changed, so this file is saved in full.");

  const fs::path target = dest ? fs::path(*dest) : fs::path(session->path);
  // Save as onto the session's own file counts as in place and meets the same checks.
  const bool in_place = !dest || files::same_file_path(*dest, session->path);
  if (in_place && session->write_block) return std::unexpected(session->write_block->reason);

  auto original = check_original_unchanged(*session, in_place);
  if (!original) return std::unexpected(original.error());
  if (!session->structure) return std::unexpected("no file structure");
  const bool line_feed = !original->endsWithLineBreak;

  UpdateInput input;
  input.structure = session->structure;
  input.frames = session->store.page_boxes;
  input.markups = session->store.markups;
  input.written = &session->stored_markups;
  input.scales = session->store.sheet_scales;
  input.fileScales = session->file_sheet_scales;
  input.units = units;
  // Offsets in the update count from the PDF header: 1000 bytes, an added line feed and a header
  // at byte 4 give 1000 + 1 - 4 = 997.
  input.base = original->size + (line_feed ? 1 : 0) - session->structure->headerOffset;
  input.noPrivate = session->no_private_dict;
  auto update = write_incremental_update(input);
  if (!update) return std::unexpected(update.error());

  // A blocked file may still be copied as it is, so this refusal has to wait until it is known
  // whether there is anything to append.
  if (session->write_block && !in_place && update->has_value())
    return std::unexpected(session->write_block->copyReason.value_or(session->write_block->reason));

  if (!update->has_value() && in_place) {
    session->store.saved = session->store.cursor;
    return result_for(*session, session->path, false);
  }

  // Through a link the file it leads to is replaced, and the link stays.
  const fs::path file = files::written_file(target);
  const fs::path temp = files::temp_path_for(file);
  files::ByteParts parts;
  // Static because `parts` holds views, not bytes.
  static constexpr std::uint8_t lf[] = {'\n'};
  if (update->has_value()) {
    if (line_feed) parts.emplace_back(lf);
    parts.push_back(bytes_of((*update)->bytes));
  }
  // The original's bytes come first: the session's copy, or the file itself by the kernel.
  files::ByteParts whole = parts;
  std::optional<files::FilePrefix> prefix;
  if (original->file) prefix = files::FilePrefix{original->file.get(), original->size};
  else whole.insert(whole.begin(), original->kept);
  if (auto written = files::write_temp_file(temp, whole, prefix); !written)
    return std::unexpected("could not write " + temp.string() + ": " + written.error());
  auto replaced = in_place && replace_in_place ? replace_in_place(temp, file) : files::replace_with_temp(temp, file);
  if (!replaced) {
    ::unlink(temp.c_str());
    return std::unexpected("could not replace " + target.string() + ": " + replaced.error());
  }

  // Taken before bind_to_update, which can reallocate or drop the spare copy the original's bytes
  // may come from.
  const Fingerprint fingerprint = fingerprint_after(*original, parts);

  if (!copy) {
    if (update->has_value()) bind_to_update(*session, line_feed, **update);
    // Cleared first: emplace keeps an existing entry, and deleted markups would stay in the
    // baseline. Filled after bind_to_update so the entries carry their new origins.
    session->stored_markups.clear();
    for (const Markup& m : session->store.markups) session->stored_markups.emplace(m.id, m);
    session->file_sheet_scales = session->store.sheet_scales;
    session->store.saved = session->store.cursor;
    session->path = target.string();
    session->fingerprint = fingerprint;
  }
  return result_for(*session, target, true);
}

}  // namespace velmo::markup
