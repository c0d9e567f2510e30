/*
 * Judges from a document's session whether its pages may be changed now, and answers with the text
 * of a refusal or with nothing. The map's lock is held until the return, as the session is read
 * all the way through.
 */
#include "velmo/edit/write_guard.h"

#include <mutex>

namespace velmo::edit {

std::optional<std::string> doc_session(markup::SessionMap& sessions, std::uint32_t doc) {
  std::lock_guard lock(sessions.lock);
  const markup::DocSession* session = markup::find_session(sessions, doc);
  if (!session) return std::string(markup::closed_text);
  const markup::LoadState& load = session->store.load;
  switch (load.kind) {
    case markup::LoadState::Kind::loading: return std::string(still_reading_text);
    case markup::LoadState::Kind::failed: return "Velmo can't change this file: " + load.reason;
    case markup::LoadState::Kind::ready: break;
  }
  // Loading has finished by this point, so an empty list means the file holds no markups, not that
  // they are still unread.
  if (session->write_block && !session->store.markups.empty())
    return session->write_block->reason +
           " Changing its pages, fields or signatures would mean writing its markups again, so Velmo leaves it "
           "as it is.";
  return std::nullopt;
}

}  // namespace velmo::edit
