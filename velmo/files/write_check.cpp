/*
 * Decides whether a document may be written, giving the text to show the user or nothing when
 * writing may go ahead.
 */
#include "velmo/files/write_check.h"

#include <mutex>

#include "velmo/markup/apply_cmd.h"

namespace velmo::files {

std::optional<std::string> refuse_write(markup::SessionMap& sessions, std::uint32_t doc) {
  // Held until the return, because the session pointer and the load state refer into the shared
  // map.
  std::lock_guard lock(sessions.lock);
  const markup::DocSession* session = markup::find_session(sessions, doc);
  if (!session) return std::string(markup::closed_text);
  const markup::LoadState& load = session->store.load;
  if (load.kind == markup::LoadState::Kind::loading) return std::string(markup::loading_text);
  if (load.kind == markup::LoadState::Kind::failed) return "Velmo can't change this file: " + load.reason;
  // A write block alone does not refuse: with no markups in the store, there are none to write
  // again.
  if (session->write_block && !session->store.markups.empty())
    return session->write_block->reason +
           " Changing its pages, fields or signatures would mean writing its markups again, so Velmo leaves it as "
           "it is.";
  return std::nullopt;
}

}  // namespace velmo::files
