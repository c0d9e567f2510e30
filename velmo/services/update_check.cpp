/*
 * Finds, downloads and verifies an update, holds it in memory and later starts its installer. The
 * loop sleeps, runs a check through a callback and announces what that check newly found. A check
 * takes its own lock, returns early if an update is held or none is due, then reads the feed,
 * downloads the package and puts it in the slot after its signature holds. Installing is a
 * separate step that uses the slot's content, writes it to a fresh private folder and launches it.
 * Test overrides are read only for test identifiers.
 */
#include "velmo/services/update_check.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <charconv>
#include <ctime>
#include <thread>

#include <fmt/format.h>

#include "velmo/services/app_folder.h"
#include "velmo/base/file_io.h"
#include "velmo/services/spawn_detached.h"
#include "velmo/services/update_feed.h"
#include "velmo/services/update_signature.h"
#include "velmo/text/utf8.h"

namespace velmo::shell {

namespace fs = std::filesystem;

nlohmann::ordered_json write_update_info(const UpdateInfo& info) {
  nlohmann::ordered_json json;
  json["version"] = info.version;
  // Missing notes are written as null, so the key is present either way.
  json["notes"] = info.notes ? nlohmann::ordered_json(*info.notes) : nlohmann::ordered_json(nullptr);
  return json;
}

nlohmann::ordered_json write_update_check_result(const UpdateCheckResult& result) {
  nlohmann::ordered_json json;
  json["checked"] = result.checked;
  json["ready"] = result.ready ? write_update_info(*result.ready) : nlohmann::ordered_json(nullptr);
  return json;
}

std::optional<UpdateInfo> ReadySlot::info() const {
  std::lock_guard lock(mutex_);
  if (!update_) return std::nullopt;
  return update_->info;
}

void ReadySlot::put(ReadyUpdate update) {
  std::lock_guard lock(mutex_);
  update_ = std::move(update);
}

// Two results are nested: an empty outer one means no update is held, while an inner error comes
// from the callback. The callback runs under the lock, so put() can't replace the update
// meanwhile; it must not call this slot itself, since the mutex is not recursive. The update stays
// in the slot afterwards.
std::optional<std::expected<void, std::string>> ReadySlot::use(
    const std::function<std::expected<void, std::string>(const ReadyUpdate&)>& use) const {
  std::lock_guard lock(mutex_);
  if (!update_) return std::nullopt;
  return use(*update_);
}

namespace {

// Valid UTF-8 that is not blank; the value is kept untrimmed.
std::optional<std::string> override_text(const EnvLookup& env, const char* name) {
  auto value = env(name);
  // A blank or badly encoded value counts as not set.
  if (!value || !velmo::text::is_valid_utf8(*value) || velmo::text::trim_unicode_white_space(*value).empty()) return std::nullopt;
  return value;
}

// An unsigned 64-bit decimal number with an optional leading "+".
std::optional<std::uint64_t> parse_delay(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring the whole text to be used refuses "250ms", and the error code refuses values beyond
  // 64 bits. "+250" gives 250.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

UpdateTestOverrides read_update_test_overrides(std::string_view identifier, const EnvLookup& env) {
  UpdateTestOverrides overrides;
  if (!is_test_identifier(identifier)) return overrides;
  overrides.feed_url = override_text(env, "VELMO_TEST_UPDATE_URL");
  overrides.pubkey = override_text(env, "VELMO_TEST_UPDATER_PUBKEY");
  overrides.ca_file = override_text(env, "VELMO_TEST_UPDATE_CA_FILE");
  // A value that is set but unreadable gives the normal delay; when the variable is not set, the
  // field keeps its initial value.
  if (auto delay = env("VELMO_TEST_UPDATE_DELAY_MS"))
    overrides.start_delay_ms = parse_delay(*delay).value_or(kUpdateStartDelayMs);
  return overrides;
}

std::optional<CalendarDate> parse_date_prefix(std::string_view text) {
  if (text.size() < 10) return std::nullopt;
  // Anything after the date is ignored: "2024-05-17T09:00" is read as 2024-05-17. The length check
  // above keeps the fixed positions below in range.
  text = text.substr(0, 10);
  const auto digits = [&](std::size_t from, std::size_t count) -> std::optional<unsigned> {
    unsigned value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
  };
  const auto year = digits(0, 4);
  const auto month = digits(5, 2);
  const auto day = digits(8, 2);
  if (text[4] != '-' || text[7] != '-' || !year || !month || !day) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)), std::chrono::month(*month),
                                         std::chrono::day(*day)};
  // Digits alone allow dates that don't exist: "2024-02-30" gets this far and is refused here.
  if (!date.ok()) return std::nullopt;
  return CalendarDate{static_cast<int>(*year), *month, *day};
}

std::string format_date(const CalendarDate& date) {
  // The zero padding is what lets parse_date_prefix() read the date back from its fixed positions:
  // 2024, 5, 7 becomes "2024-05-07".
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

CalendarDate local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 mean May 2024.
  return CalendarDate{local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)};
}

CalendarDate update_today(std::string_view identifier, const EnvLookup& env) {
  // A missing or unreadable test date falls through to the real one.
  if (is_test_identifier(identifier))
    if (auto text = env("VELMO_TEST_TODAY"))
      if (auto date = parse_date_prefix(*text)) return *date;
  return local_today();
}

bool automatic_check_due(const SettingsMap& settings, const CalendarDate& today) {
  if (!settings_check_updates(settings)) return false;
  const auto checked_on = settings.find("updateCheckedOn");
  if (checked_on == settings.end() || !checked_on->second.is_string()) return true;
  const auto date = parse_date_prefix(checked_on->second.get_ref<const std::string&>());
  // Compares for difference, not for age. If the clock is set back from the 18th to the 17th, a
  // check is due again; an unreadable stored date also makes one due.
  return !date || *date != today;
}

UpdaterConfig updater_config(std::string current_version, std::string feed_url, std::string public_key,
                             bool require_signed_version, const Upd& upd, std::optional<std::string> ca_file) {
  UpdaterConfig config;
  config.current_version = std::move(current_version);
  // An override wins over the value passed in, here and for the key below.
  config.feed_url = upd.feed_override.value_or(std::move(feed_url));
  config.public_key = upd.pubkey_override.value_or(std::move(public_key));
  config.require_signed_version = require_signed_version;
  config.ca_file = std::move(ca_file);
  return config;
}

namespace {

constexpr std::size_t kMaxFeedBytes = 1 << 20;
constexpr std::size_t kMaxPackageBytes = std::size_t{1} << 30;

HttpsOptions request_options(const UpdaterConfig& config, bool whole_request, std::size_t max_bytes) {
  HttpsOptions options;
  options.timeout = config.timeout;
  options.whole_request_timeout = whole_request;
  options.max_bytes = max_bytes;
  options.ca_file = config.ca_file;
  options.user_agent = "Velmo/" + config.current_version;
  return options;
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// Keeps three outcomes apart: an error, an answer with no release to offer (the empty optional),
// and a release. The time-out covers the whole request, unlike the package download.
std::expected<std::optional<FeedRelease>, std::string> read_feed(const UpdaterConfig& config) {
  auto response = https_get(config.feed_url, request_options(config, true, kMaxFeedBytes));
  if (!response) return std::unexpected(response.error());
  if (response->status == 204) return std::nullopt;  // the feed's way of saying "nothing new"
  if (!is_success(response->status))
    return std::unexpected(fmt::format("the update feed answered with status: {}", response->status));
  return parse_update_feed(response->body, config.current_version, update_platform());
}

// The installer of a release, kept only when its signature holds.
std::expected<ReadyUpdate, std::string> download_release(const UpdaterConfig& config, const FeedRelease& release) {
  // Large installers on slow lines: the time-out applies to stalls, not the whole transfer.
  auto response = https_get(release.url, request_options(config, false, kMaxPackageBytes));
  if (!response) return std::unexpected(response.error());
  if (!is_success(response->status))
    return std::unexpected(fmt::format("Download request failed with status: {}", response->status));
  // A view into the response body, which must therefore not be moved until the signature has been
  // checked.
  const std::span<const unsigned char> package(reinterpret_cast<const unsigned char*>(response->body.data()),
                                               response->body.size());
  // Left empty when signed versions are not required; otherwise it is the version the feed named.
  const auto required_version =
      config.require_signed_version ? std::optional<std::string_view>(release.version) : std::nullopt;
  if (auto verified = verify_update_package(config.public_key, release.signature, package, required_version);
      !verified)
    return std::unexpected(verified.error());
  // Built only after verification succeeded, so a package that fails it does not reach the slot.
  return ReadyUpdate{UpdateInfo{release.version, release.notes}, release.url, std::move(response->body)};
}

}  // namespace

std::expected<UpdateCheckResult, std::string> check_for_update(Upd& upd, SettingsFile& settings,
                                                               const UpdaterConfig& config,
                                                               const std::function<CalendarDate()>& today,
                                                               bool force) {
  // Held through the download. A second check waits here, then finds the stored update on the next
  // line instead of downloading it again.
  std::lock_guard check(upd.check_lock);
  // Applies to forced checks too. Marked as not checked, so that update_to_announce() doesn't
  // announce the same update on every round.
  if (auto held = upd.ready.info()) return UpdateCheckResult{std::move(held), false};

  const SettingsMap current = settings.read();
  const CalendarDate date = today();
  // Forcing skips both the user's setting and the once-a-day rule.
  if (!force && !automatic_check_due(current, date)) return UpdateCheckResult{std::nullopt, false};
  // Stored before the feed is asked, so a failing check still counts as today's.
  (void)settings.save_patch(SettingsMap{{"updateCheckedOn", format_date(date)}});

  auto release = read_feed(config);
  if (!release) return std::unexpected(release.error());
  if (!*release) return UpdateCheckResult{std::nullopt, true};
  auto ready = download_release(config, **release);
  if (!ready) return std::unexpected(ready.error());
  // Copied before the move below, which leaves nothing reliable to read in ready.
  UpdateInfo info = ready->info;
  upd.ready.put(std::move(*ready));
  return UpdateCheckResult{std::move(info), true};
}

std::optional<UpdateInfo> update_to_announce(const std::expected<UpdateCheckResult, std::string>& result) {
  // A failed check gives nothing to announce, so the loop carries on and tries again after its
  // next sleep.
  if (!result || !result->checked) return std::nullopt;
  return result->ready;
}

void update_loop(std::uint64_t start_delay_ms,
                 const std::function<std::expected<UpdateCheckResult, std::string>()>& check,
                 const std::function<void(const UpdateInfo&)>& emit,
                 const std::function<bool(std::chrono::milliseconds)>& sleep) {
  // Far beyond any uptime; keeps the conversion to milliseconds in range.
  constexpr std::uint64_t kLongest = std::uint64_t{1} << 62;
  std::chrono::milliseconds wait(static_cast<std::int64_t>(std::min(start_delay_ms, kLongest)));
  // The sleep comes before the check, so the start delay also holds back the first one. A false
  // result from it ends the loop.
  while (sleep(wait)) {
    if (auto info = update_to_announce(check())) emit(*info);
    wait = kUpdateCheckPeriod;
  }
}

std::expected<void, std::string> update_install(
    const std::function<bool()>& any_unsaved_markups, const ReadySlot& slot,
    const std::function<std::expected<void, std::string>(const ReadyUpdate&)>& install) {
  // Asked before the slot is used, so unsaved markups stop the install whether or not an update is
  // ready.
  if (any_unsaved_markups()) return std::unexpected(std::string(kUnsavedMarkupsBlockUpdate));
  // The slot's lock is held until the install callback returns.
  auto installed = slot.use(install);
  if (!installed) return std::unexpected(std::string(kNoUpdateReady));
  return *installed;
}

namespace {

fs::path private_work_base(const EnvLookup& env) {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (auto value = env(name); value && fs::path(*value).is_absolute()) return *value;
  return "/tmp";
}

// The installer's file name from its address, when it is a plain name.
std::string installer_name(std::string_view url) {
  // The query and fragment go first, so a slash inside them can't be taken for the last one:
  // "/dl/setup.bin?k=a/b" gives "setup.bin".
  url = url.substr(0, url.find_first_of("?#"));
  // Without a slash, rfind() gives npos and adding 1 wraps to 0, which keeps the whole text.
  const std::string_view name = url.substr(url.rfind('/') + 1);
  // The leading-dot rule excludes "..", and the leading-hyphen rule excludes names that look like
  // options. The empty test must come first, because front() needs a character.
  const bool plain = !name.empty() && name.front() != '.' && name.front() != '-' &&
                     std::all_of(name.begin(), name.end(), [](char c) {
                       return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              c == '.' || c == '_' || c == '-';
                     });
  return plain ? std::string(name) : "velmo-setup";
}

}  // namespace

std::expected<void, std::string> start_update_installer(const ReadyUpdate& update, const EnvLookup& env) {
  std::string folder = (private_work_base(env) / "velmo-update-XXXXXX").string();
  // mkdtemp replaces the X's in this string and creates the folder with access for its owner
  // alone. The installer path must therefore be built afterwards.
  if (!::mkdtemp(folder.data())) return std::unexpected(errno_text(errno));
  const fs::path installer = fs::path(folder) / installer_name(update.package_url);
  if (auto written = write_file_atomic(installer, update.package); !written) return written;
  // Starting the file needs execute permission, so this has to come before the spawn.
  if (::chmod(installer.c_str(), 0700) != 0) return std::unexpected(errno_text(errno));
  // Success means that the installer started, not that it finished. It runs from the new folder,
  // which is left in place.
  return spawn_detached({installer.string(), "/S"});
}

}  // namespace velmo::shell
