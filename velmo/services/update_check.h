#pragma once
// The app's side of updating itself: a check of the signed feed at most once a
// day (or when the user asks), a verified installer held in memory until the
// user installs it, and the installer's start.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velmo/base/environment.h"
#include "velmo/services/settings.h"

namespace velmo::shell {

inline constexpr std::string_view kUnsavedMarkupsBlockUpdate = "Save or close the drawings with unsaved markups first.";
inline constexpr std::string_view kNoUpdateReady = "No update is ready.";

inline constexpr std::uint64_t kUpdateStartDelayMs = 20000;
inline constexpr std::chrono::seconds kUpdateCheckPeriod{21600};
inline constexpr std::chrono::seconds kUpdaterTimeout{30};

// What the page is told about a waiting update.
struct UpdateInfo {
  std::string version;
  std::optional<std::string> notes;
  bool operator==(const UpdateInfo&) const = default;
};

// {"version", "notes"} in this order; notes null when the feed gives none.
nlohmann::ordered_json write_update_info(const UpdateInfo& info);

// A downloaded installer whose signature has been checked.
struct ReadyUpdate {
  UpdateInfo info;
  std::string package_url;
  std::string package;
};

// The update waiting to be installed, behind its own lock.
class ReadySlot {
 public:
  std::optional<UpdateInfo> info() const;
  void put(ReadyUpdate update);
  // Runs `use` on the held update while holding the slot; nothing when empty.
  std::optional<std::expected<void, std::string>> use(
      const std::function<std::expected<void, std::string>(const ReadyUpdate&)>& use) const;

 private:
  mutable std::mutex mutex_;
  std::optional<ReadyUpdate> update_;
};

// The update state of the app, made once at start.
struct Upd {
  std::optional<std::string> feed_override;
  std::optional<std::string> pubkey_override;
  ReadySlot ready;
  // Held for a whole check, so checks run one after the other. The checks run
  // on the blocking pool, so a plain mutex is the asynchronous lock's match.
  std::mutex check_lock;
};

// Test builds only (identifier ending ".test"): the overrides that point the
// updater at a local feed. With any other identifier nothing is read.
struct UpdateTestOverrides {
  std::optional<std::string> feed_url;  // VELMO_TEST_UPDATE_URL
  std::optional<std::string> pubkey;    // VELMO_TEST_UPDATER_PUBKEY
  std::optional<std::string> ca_file;   // VELMO_TEST_UPDATE_CA_FILE: the test server's certificate
  std::uint64_t start_delay_ms = kUpdateStartDelayMs;  // VELMO_TEST_UPDATE_DELAY_MS
};
UpdateTestOverrides read_update_test_overrides(std::string_view identifier, const EnvLookup& env = process_env);

struct CalendarDate {
  int year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  auto operator<=>(const CalendarDate&) const = default;
};

// The date in the first 10 bytes of the text, "%Y-%m-%d"; nothing when they are
// not one (or the text is shorter).
std::optional<CalendarDate> parse_date_prefix(std::string_view text);
std::string format_date(const CalendarDate& date);
CalendarDate local_today();
// Today for the once-a-day rule: in a test build VELMO_TEST_TODAY when it
// starts with a date, else the local date.
CalendarDate update_today(std::string_view identifier, const EnvLookup& env = process_env);

// Whether an automatic check goes ahead: `checkUpdates` is not false and
// `updateCheckedOn` does not hold today's date.
bool automatic_check_due(const SettingsMap& settings, const CalendarDate& today);

// How the updater reaches the feed.
struct UpdaterConfig {
  std::string current_version;
  std::string feed_url;
  std::string public_key;  // minisign public key, as the configuration holds it
  bool require_signed_version = true;
  std::optional<std::string> ca_file;
  std::chrono::seconds timeout = kUpdaterTimeout;
};

// The configuration's values with the test overrides put in.
UpdaterConfig updater_config(std::string current_version, std::string feed_url, std::string public_key,
                             bool require_signed_version, const Upd& upd, std::optional<std::string> ca_file);

struct UpdateCheckResult {
  std::optional<UpdateInfo> ready;  // the update downloaded and waiting, if any
  bool checked = false;             // true only when this check contacted the feed
  bool operator==(const UpdateCheckResult&) const = default;
};

// Reply of `update_check`: {"checked", "ready"} in this order.
nlohmann::ordered_json write_update_check_result(const UpdateCheckResult& result);

// One check. An update already held is returned at once without any other
// work. Otherwise, unless forced, the once-a-day rule may skip the check; a
// check that goes ahead stores today in `updateCheckedOn` first, then reads the
// feed and, when it offers a newer version, downloads the installer, checks
// its signature and holds it in the ready slot. Errors are the updater's texts.
// Blocking (network): run it on the blocking pool.
std::expected<UpdateCheckResult, std::string> check_for_update(Upd& upd, SettingsFile& settings,
                                                               const UpdaterConfig& config,
                                                               const std::function<CalendarDate()>& today,
                                                               bool force);

// The update a loop check should announce with "update-ready": one it has just
// downloaded. Nothing for errors, skipped checks and an update already held.
std::optional<UpdateInfo> update_to_announce(const std::expected<UpdateCheckResult, std::string>& result);

// Waits, checks, announces, then every six hours again. `sleep` waits the given
// time and returns false when the loop should end (the app is closing).
void update_loop(std::uint64_t start_delay_ms,
                 const std::function<std::expected<UpdateCheckResult, std::string>()>& check,
                 const std::function<void(const UpdateInfo&)>& emit,
                 const std::function<bool(std::chrono::milliseconds)>& sleep);

// Body of `update_install`: refuses while a drawing has unsaved markups (asked
// first, before the slot is touched) or when nothing is ready; otherwise runs
// `install` on the held update while holding the slot. A failed install keeps
// the update for another try.
std::expected<void, std::string> update_install(
    const std::function<bool()>& any_unsaved_markups, const ReadySlot& slot,
    const std::function<std::expected<void, std::string>(const ReadyUpdate&)>& install);

// Writes the installer into a new private folder (under $XDG_RUNTIME_DIR, else
// $TMPDIR, else /tmp) and starts it in its silent mode ("/S"), not waited for.
// The caller then ends the app with exit code 0 so the installer can replace it.
std::expected<void, std::string> start_update_installer(const ReadyUpdate& update,
                                                        const EnvLookup& env = process_env);

}  // namespace velmo::shell
