// The settings file and the per-user protected store.
#include <cerrno>
#include <cstdio>

#include "ostrane/shell/commands.h"
#include "ostrane/shell/secure_names.h"
#include "velmo/shell/command_args.h"
#include "velmo/base/file_io.h"
#include "velmo/base/json/messages.h"
#include "velmo/base/json/write.h"
#include "velmo/services/secure_store.h"
#include "velmo/services/settings.h"

namespace ostrane::shell::commands {
namespace json = velmo::json;
using velmo::shell::Args;
using velmo::shell::json_reply;
using velmo::shell::null_reply;
using velmo::shell::SettingsMap;

namespace {

// The patch is one JSON object; its values are kept as given.
std::expected<SettingsMap, std::string> read_patch(const json::JsonValue& value) {
  const json::Object* members = value.as_object();
  if (!members) return std::unexpected(json::invalid_type(value, "a map"));
  SettingsMap patch;
  for (const json::Member& member : *members) patch[member.name] = nlohmann::json(json::to_ordered_json(member.value));
  return patch;
}

platform::Reply settings_reply(const std::expected<SettingsMap, std::string>& settings) {
  if (!settings) return platform::Reply::error(settings.error());
  return json_reply(nlohmann::json(*settings));
}

}  // namespace

// A file that exists but cannot be read is reported rather than shown as no
// settings: the page would otherwise save over what it could not see.
platform::Reply get_settings(CommandEnv& env, const CommandCall&) {
  return settings_reply(velmo::shell::load_settings(app_of(env).settings_path));
}

// A damaged file reads as no settings and the save replaces it with what the
// patch holds; its bytes are first set aside as "settings.json.damaged", so
// what the user had is never lost to the save.
platform::Reply set_settings(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto patch = in.get<SettingsMap>("patch", read_patch);
  if (!in) return in.error();
  const std::filesystem::path& path = app_of(env).settings_path;
  if (auto text = velmo::shell::read_whole_file(path); text && !text->empty() &&
                                                        !velmo::shell::parse_settings_text(*text)) {
    std::filesystem::path aside = path;
    aside += ".damaged";
    if (::rename(path.c_str(), aside.c_str()) != 0) return platform::Reply::error(velmo::shell::errno_text(errno));
  }
  // Commands of the main thread run one at a time, so no save overlaps.
  velmo::shell::SettingsFile file(path);
  return settings_reply(file.save_patch(*patch));
}

platform::Reply secure_get(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto name = in.get<std::string>("name");
  if (!in) return in.error();
  auto text = velmo::shell::secure_get(app_of(env).app_dir, *name, editor_secure_rules());
  if (!text) return platform::Reply::error(text.error());
  return json_reply(*text ? nlohmann::json(**text) : nlohmann::json(nullptr));
}

platform::Reply secure_set(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto name = in.get<std::string>("name");
  auto value = in.get_optional<std::string>("value");
  if (!in) return in.error();
  return null_reply(velmo::shell::secure_set(app_of(env).app_dir, *name, *value, editor_secure_rules()));
}

}  // namespace ostrane::shell::commands
