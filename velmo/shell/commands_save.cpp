// Saving documents and forgetting the versions kept of a file.
#include "velmo/pdf/save/kept_versions.h"
#include "velmo/pdf/save/save_doc.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"
#include "velmo/shell/json/path.h"

namespace velmo::shell::commands {
namespace {

std::filesystem::path versions_root(const AppState& app) { return app.data_dir / "versions"; }

// True unless the stored value is the boolean false; read afresh on every save.
bool lock_signatures(const AppState& app) {
  const SettingsMap settings = app.settings.read();
  const auto found = settings.find("lockSignatures");
  return !(found != settings.end() && found->second.is_boolean() && !found->second.get<bool>());
}

}  // namespace

platform::Reply save_doc(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "save_doc");
  auto doc = in.get<std::uint32_t>("doc");
  auto dest = in.get_optional<json::PathText>("dest");
  auto copy = in.get<bool>("copy");
  if (!in) return in.error();
  AppState& app = app_of(env);
  const bool locks = lock_signatures(app);
  const Prefs prefs = app.prefs.get();
  std::optional<std::filesystem::path> target;
  if (*dest) target = std::filesystem::path((*dest)->text);

  ChangeLock::Held held = app.change_lock.acquire();
  pdf::SaveDocContext context{*app.engine,
                              *app.sessions,
                              app.write_markups,
                              app.markup_file_steps,
                              versions_root(app),
                              markup::Units{prefs.length_unit, prefs.area_unit},
                              locks,
                              app.qpdf_program,
                              app.test_mode && app.env("VELMO_TEST_SAVE_IN_FULL").has_value()};
  auto saved = pdf::save_doc(context, *doc, target, *copy);
  if (!saved) return platform::Reply::error(saved.error());
  return json_reply(pdf::save_result_json(*saved));
}

platform::Reply forget_versions(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "forget_versions");
  auto path = in.get<json::PathText>("path");
  if (!in) return in.error();
  auto forgotten = pdf::forget_versions(path->text, versions_root(app_of(env)));
  if (!forgotten) return platform::Reply::error(forgotten.error());
  return json_reply(nlohmann::ordered_json(*forgotten));
}

}  // namespace velmo::shell::commands
