/*
 * Loads, merges and saves the settings file and derives from it the few values the back end uses.
 * A save reads the file again, applies the patch key by key and writes the whole map back, all
 * under one lock; the preferences in memory are then rebuilt from the merged map. Damaged text
 * counts as an empty map, whereas a read error stops a save before it writes. The getters replace
 * a missing or wrongly typed value with a default instead of failing.
 */
#include "velmo/services/settings.h"

#include <cerrno>

#include <fmt/format.h>

#include "velmo/base/file_io.h"
#include "velmo/base/json/parse.h"
#include "velmo/text/utf8.h"

namespace velmo::shell {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path settings_path_in(const fs::path& app_folder) { return app_folder / "settings.json"; }

std::optional<SettingsMap> parse_settings_text(const std::string& text) {
  // A byte-order mark is no JSON white space; the JSON library would skip it.
  if (!velmo::text::is_valid_utf8(text) || text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // Duplicate keys: the JSON library keeps the later value. Copying and
  // writing a tree walk it recursively, so a file nested deeper than the
  // page ever writes counts as damaged before it can exhaust the stack.
  bool too_deep = false;
  // Once set, the flag makes every later event return false, so the parser discards the values
  // that follow instead of building them.
  const json::parser_callback_t within_depth = [&too_deep](int depth, json::parse_event_t, json&) {
    if (depth > static_cast<int>(velmo::json::max_depth)) too_deep = true;
    return !too_deep;
  };
  // With exceptions off, a syntax error gives a discarded value, which the object test below turns
  // away.
  json value = json::parse(text, within_depth, /*allow_exceptions=*/false);
  if (too_deep || !value.is_object()) return std::nullopt;
  return value.get_ref<json::object_t&>();
}

namespace {

SettingsMap parse_settings(const std::string& text) { return parse_settings_text(text).value_or(SettingsMap{}); }

// The pointer leads into the map, so it is good only while the map lives and the key stays in it.
const json* find_key(const SettingsMap& settings, const std::string& key) {
  const auto it = settings.find(key);
  return it == settings.end() ? nullptr : &it->second;
}

// No conversion takes place: "no" or 0 counts as absent and gives true.
bool boolean_or_true(const SettingsMap& settings, const std::string& key) {
  const json* value = find_key(settings, key);
  return value && value->is_boolean() ? value->get<bool>() : true;
}

std::string string_or_empty(const SettingsMap& settings, const std::string& key) {
  const json* value = find_key(settings, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

std::expected<SettingsMap, std::string> load_settings(const fs::path& path) {
  auto bytes = read_whole_file(path);
  if (bytes) return parse_settings(*bytes);
  // ENOTDIR means that a parent in the path is a plain file, so there can be no settings file to
  // lose.
  if (bytes.error() == ENOENT || bytes.error() == ENOTDIR) return SettingsMap{};
  return std::unexpected(
      fmt::format("cannot read the settings file {}: {}", path.string(), errno_text(bytes.error())));
}

// Drops the read error, so a result from here must not be the base of a save.
SettingsMap read_settings(const fs::path& path) { return load_settings(path).value_or(SettingsMap{}); }

std::expected<std::string, std::string> settings_file_text(const SettingsMap& settings) {
  try {
    // The strict handler throws on a string that is not UTF-8; the catch turns that into an error
    // text.
    return json(settings).dump(2, ' ', /*ensure_ascii=*/false, json::error_handler_t::strict);
  } catch (const json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

std::string settings_author(const SettingsMap& settings, const EnvLookup& env) {
  const std::string author = string_or_empty(settings, "author");
  // The view points into `author`, so the result has to be copied out before returning.
  const std::string_view trimmed = velmo::text::trim_unicode_white_space(author);
  if (!trimmed.empty()) return std::string(trimmed);
  // An unusable USERNAME moves on to USER. A usable one is returned untrimmed, so " j doe " keeps
  // its spaces.
  for (const char* variable : {"USERNAME", "USER"})
    if (auto name = env(variable); name && !name->empty() && velmo::text::is_valid_utf8(*name)) return *name;
  return "Reviewer";
}

std::pair<LengthUnit, AreaUnit> settings_units(const SettingsMap& settings) {
  // Unknown and non-text values give the defaults; "mm" and "m2" are those.
  return {markup::length_unit_from(string_or_empty(settings, "lengthUnit")),
          markup::area_unit_from(string_or_empty(settings, "areaUnit"))};
}

bool settings_check_updates(const SettingsMap& settings) { return boolean_or_true(settings, "checkUpdates"); }

bool settings_lock_signatures(const SettingsMap& settings) { return boolean_or_true(settings, "lockSignatures"); }

Prefs prefs_from_settings(const SettingsMap& settings, const EnvLookup& env) {
  const auto [length, area] = settings_units(settings);
  return Prefs{settings_author(settings, env), length, area};
}

std::expected<SettingsMap, std::string> SettingsFile::save_patch(const SettingsMap& patch) {
  // Held from load to write: two saves starting from the same old map would otherwise each drop
  // the other's key.
  std::lock_guard lock(save_lock_);
  auto settings = load_settings(path_);
  if (!settings) return settings;
  for (const auto& [key, value] : patch) {
    // Only a top-level null removes a key. An object replaces the old one whole, with any nulls
    // inside it.
    if (value.is_null()) settings->erase(key);
    else (*settings)[key] = value;
  }
  // The text is made before the disk is touched, so a map that cannot be serialised leaves the
  // file as it was.
  auto text = settings_file_text(*settings);
  if (!text) return std::unexpected(text.error());
  fs::path temp = path_;
  temp.replace_extension("json.tmp");
  if (auto written = write_file_atomic(path_, *text, temp); !written) return std::unexpected(written.error());
  return settings;
}

SettingsMap get_settings(const SettingsFile& file, const SharedPrefs& prefs) {
  SettingsMap settings = file.read();
  // Only absence counts: an `author` that is blank or not a text is passed on as stored.
  if (!settings.contains("author")) settings.emplace("author", prefs.get().author);
  return settings;
}

std::expected<SettingsMap, std::string> set_settings(SettingsFile& file, SharedPrefs& prefs, const SettingsMap& patch,
                                                     const EnvLookup& env) {
  auto merged = file.save_patch(patch);
  if (merged) prefs.set(prefs_from_settings(*merged, env));
  return merged;
}

}  // namespace velmo::shell
