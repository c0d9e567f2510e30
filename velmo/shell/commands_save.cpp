// Saving documents and forgetting the versions kept of a file.
#include "velmo/edit/text_edit/text_edit_commands.h"
#include "velmo/save/kept_versions.h"
#include "velmo/save/save_doc.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"
#include "velmo/base/json/args.h"
#include "velmo/base/json/messages.h"
#include "velmo/base/json/object_reader.h"
#include "velmo/base/json/parse.h"
#include "velmo/base/json/path.h"

namespace velmo::shell::commands {
namespace {

std::filesystem::path versions_root(const AppState& app) { return app.data_dir / "versions"; }

// True unless the stored value is the boolean false; read afresh on every save.
bool lock_signatures(const AppState& app) {
  const SettingsMap settings = app.settings.read();
  const auto found = settings.find("lockSignatures");
  return !(found != settings.end() && found->second.is_boolean() && !found->second.get<bool>());
}

// Test builds: VELMO_TEST_SAVE_PLAN holds {"security": SecurityPlan,
// "optimize": Optimize or null, "prune": bool}, applied before each full save.
std::expected<std::optional<pdf::DocSaveState>, std::string> test_save_plan(const AppState& app) {
  if (!app.test_mode) return std::nullopt;
  const std::optional<std::string> text = app.env("VELMO_TEST_SAVE_PLAN");
  if (!text) return std::nullopt;
  auto value = json::parse_strict(*text);
  if (!value) return std::unexpected("VELMO_TEST_SAVE_PLAN: " + value.error());
  json::ObjectReader r(*value, "struct TestSavePlan");
  pdf::DocSaveState state;
  state.security = r.required<pdf::SecurityPlan>("security");
  state.optimize = r.optional<pdf::Optimize>("optimize");
  state.content_rewritten = r.required<bool>("prune");
  auto read = r.finish(std::move(state));
  if (!read) return std::unexpected("VELMO_TEST_SAVE_PLAN: " + read.error());
  return *read;
}

}  // namespace

platform::Reply save_doc(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "save_doc");
  auto doc = in.get<std::uint32_t>("doc");
  auto dest = in.get_optional<json::PathText>("dest");
  auto copy = in.get<bool>("copy");
  if (!in) return in.error();
  // An empty text names no file: taken as a path it would write into the
  // working folder.
  if (*dest && (*dest)->text.empty())
    return platform::Reply::error(
        json::invalid_argument("save_doc", "dest", json::invalid_value(*args.find("dest"), "a file path")));
  AppState& app = app_of(env);
  const bool locks = lock_signatures(app);
  const Prefs prefs = app.prefs.get();
  std::optional<std::filesystem::path> target;
  if (*dest) target = std::filesystem::path((*dest)->text);

  auto pending = test_save_plan(app);
  if (!pending) return platform::Reply::error(pending.error());

  ChangeLock::Held held = app.change_lock.acquire();
  // An open text edit is kept as its own step before the file is written.
  if (auto settled = text_edit::settle_text_edit({*app.engine, *app.sessions}, *doc); !settled)
    return platform::Reply::error(settled.error());
  pdf::SaveDocContext context{*app.engine,
                              *app.sessions,
                              app.write_markups,
                              app.markup_file_steps,
                              versions_root(app),
                              markup::Units{prefs.length_unit, prefs.area_unit},
                              locks,
                              app.qpdf_program,
                              app.test_mode && app.env("VELMO_TEST_SAVE_IN_FULL").has_value(),
                              std::move(*pending)};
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
