// The settings file and the per-user protected store.
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"
#include "velmo/base/json/messages.h"
#include "velmo/services/secure_store.h"

namespace velmo::shell::commands {
namespace {

// The patch is one JSON object; its values are kept as given.
std::expected<SettingsMap, std::string> read_patch(const json::JsonValue& value) {
  const json::Object* members = value.as_object();
  // This text becomes the failure of the "patch" argument in set_settings. An empty object passes
  // and gives an empty patch.
  if (!members) return std::unexpected(json::invalid_type(value, "a map"));
  SettingsMap patch;
  // Assignment by name means a later member replaces an earlier one of the same name: members a=1
  // then a=2 leave a=2.
  for (const json::Member& member : *members)
    patch[member.name] = nlohmann::json(json::to_ordered_json(member.value));
  return patch;
}

// Both settings commands answer through this, so the page reads one shape after a read and after a
// write.
platform::Reply settings_reply(const SettingsMap& settings) { return json_reply(nlohmann::json(settings)); }

}  // namespace

platform::Reply get_settings(CommandEnv& env, const json::JsonValue&) {
  AppState& app = app_of(env);
  return settings_reply(shell::get_settings(app.settings, app.prefs));
}

platform::Reply set_settings(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "set_settings");
  auto patch = in.get<SettingsMap>("patch", read_patch);
  if (!in) return in.error();
  AppState& app = app_of(env);
  auto saved = shell::set_settings(app.settings, app.prefs, *patch, app.env);
  if (!saved) return platform::Reply::error(saved.error());
  // Replies with the settings that the save returned, not with the patch that was sent.
  return settings_reply(*saved);
}

platform::Reply secure_get(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "secure_get");
  auto name = in.get<std::string>("name");
  if (!in) return in.error();
  auto text = shell::secure_get(app_of(env).data_dir, *name);
  if (!text) return platform::Reply::error(text.error());
  // A missing entry is answered with null, while a stored empty text stays an empty JSON string,
  // so the page can tell the two apart.
  return json_reply(*text ? nlohmann::json(**text) : nlohmann::json(nullptr));
}

platform::Reply secure_set(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "secure_set");
  auto name = in.get<std::string>("name");
  // The value is itself optional, and it is handed on as such, so null and an empty text reach the
  // store as different values.
  auto value = in.get<std::optional<std::string>>("value");
  if (!in) return in.error();
  return null_reply(shell::secure_set(app_of(env).data_dir, *name, *value));
}

}  // namespace velmo::shell::commands
