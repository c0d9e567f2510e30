/*
 * Builds the shared state, scans the open sessions for unsaved markup while holding the session
 * map's lock, and runs update checks from the feed settings kept in the state.
 */
#include "velmo/shell/app_state.h"

#include "velmo/markup/doc_meta.h"
#include "velmo/services/update_loop_thread.h"

namespace velmo::shell {

AppState::AppState(std::filesystem::path settings_path, std::filesystem::path data_dir, bool test_mode)
    : settings(std::move(settings_path)), data_dir(std::move(data_dir)), test_mode(test_mode) {}

// Defined here because the header only forward-declares UpdateLoopThread, and destroying its
// unique_ptr needs the complete type.
AppState::~AppState() = default;

bool any_unsaved_markups(markup::SessionMap& sessions) {
  std::lock_guard lock(sessions.lock);
  for (const auto& [id, session] : sessions.docs)
    if (markup::doc_meta(session).dirty) return true;
  return false;
}

std::expected<UpdateCheckResult, std::string> check_updates_now(AppState& app, bool force) {
  const UpdateSettings& u = app.updates;
  UpdaterConfig config =
      updater_config(u.version, u.feed_url, u.public_key, u.require_signed_version, app.upd, u.ca_file);
  auto today = [&app] { return update_today(app.identifier, app.env); };
  return check_for_update(app.upd, app.settings, config, today, force);
}

}  // namespace velmo::shell
