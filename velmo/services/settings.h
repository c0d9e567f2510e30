#pragma once
// The settings file: a flat JSON object most of whose keys belong to the page.
// The back end keeps every key as it is and reads a few of them itself.

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "velmo/markup/measure.h"
#include "velmo/base/environment.h"

namespace velmo::shell {

using markup::AreaUnit;
using markup::LengthUnit;

// Key to value, keys in ascending byte order.
using SettingsMap = nlohmann::json::object_t;

// The settings the back end keeps in memory.
struct Prefs {
  std::string author;
  LengthUnit length_unit = LengthUnit::mm;
  AreaUnit area_unit = AreaUnit::m2;
  bool operator==(const Prefs&) const = default;
};

// "settings.json" in the app folder.
std::filesystem::path settings_path_in(const std::filesystem::path& app_folder);

// The map a settings file's text holds; nothing when the text is damaged (not
// UTF-8, a byte-order mark, not one JSON object, nested too deep).
std::optional<SettingsMap> parse_settings_text(const std::string& text);

// The map in the file. A missing file and a damaged one (not UTF-8, not one
// JSON object) give an empty map; a file that exists but cannot be read is an
// error, so that no writer replaces settings it could not see.
std::expected<SettingsMap, std::string> load_settings(const std::filesystem::path& path);

// The map in the file, empty whenever it cannot be had. For readers that only
// want a value with its default.
SettingsMap read_settings(const std::filesystem::path& path);

// The file's bytes for a map: two-space indentation, keys in ascending order,
// no line feed after the closing brace.
std::expected<std::string, std::string> settings_file_text(const SettingsMap& settings);

// `author` trimmed when it is a text with something in it; else the USERNAME
// variable, then USER (when set to non-empty UTF-8); else "Reviewer".
std::string settings_author(const SettingsMap& settings, const EnvLookup& env = process_env);
// `lengthUnit` and `areaUnit`, exact names only; defaults mm and m2.
std::pair<LengthUnit, AreaUnit> settings_units(const SettingsMap& settings);
// A boolean `checkUpdates`, else true.
bool settings_check_updates(const SettingsMap& settings);
// A boolean `lockSignatures`, else true.
bool settings_lock_signatures(const SettingsMap& settings);

Prefs prefs_from_settings(const SettingsMap& settings, const EnvLookup& env = process_env);

// The settings file of the app. Saves are serialised: the page and the update
// check may save at the same moment, and a read-merge-write must not lose the
// other's key.
class SettingsFile {
 public:
  explicit SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  SettingsMap read() const { return read_settings(path_); }

  // Merges the patch into the file (a null value removes its key; any other
  // value replaces the key's whole value) and writes it back atomically through
  // "settings.json.tmp". Returns the merged map, or the system's error text; a
  // file that cannot be read is reported and left as it is.
  std::expected<SettingsMap, std::string> save_patch(const SettingsMap& patch);

 private:
  std::filesystem::path path_;
  std::mutex save_lock_;
};

// `Prefs` behind its own lock, held only to copy or replace it.
class SharedPrefs {
 public:
  explicit SharedPrefs(Prefs prefs) : prefs_(std::move(prefs)) {}
  Prefs get() const {
    std::lock_guard lock(mutex_);
    return prefs_;
  }
  void set(Prefs prefs) {
    std::lock_guard lock(mutex_);
    prefs_ = std::move(prefs);
  }

 private:
  mutable std::mutex mutex_;
  Prefs prefs_;
};

// Body of `get_settings`: the file's map, with the author of `prefs` under
// `author` when the file has none. Writes nothing.
SettingsMap get_settings(const SettingsFile& file, const SharedPrefs& prefs);

// Body of `set_settings`: saves the patch, then derives `prefs` from the merged
// map. On failure `prefs` stays as it was.
std::expected<SettingsMap, std::string> set_settings(SettingsFile& file, SharedPrefs& prefs,
                                                     const SettingsMap& patch, const EnvLookup& env = process_env);

}  // namespace velmo::shell
