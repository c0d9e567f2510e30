#include "velmo/shell/setup.h"

#include <unistd.h>

#include <future>
#include <system_error>

#include "velmo/compare/compare_commands.h"
#include "velmo/pdf/pdfium/pdfium_library.h"
#include "velmo/services/app_folder.h"
#include "velmo/base/json/write.h"
#include "velmo/services/speech_voice.h"
#include "velmo/shell/system_commands.h"
#include "velmo/services/update_loop_thread.h"

namespace velmo::shell {
namespace fs = std::filesystem;

namespace {

bool is_existing_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::optional<fs::path> qpdf_on_path(const std::optional<std::string>& path_variable) {
  return program_on_path("qpdf", path_variable);
}

void start_pre_open(AppState& app, Runtime& runtime, const std::string& path) {
  auto promise = std::make_shared<std::promise<pdf::EngineResult<pdf::OpenAnswer>>>();
  app.pre_open.fill(path, promise->get_future().share());
  // A task the runtime never runs breaks the promise: open_pdf then opens afresh.
  runtime.spawn([engine = app.engine, promise, path] {
    auto opened = pdf::engine_open(*engine, path, {});
    std::optional<pdf::DocId> id;
    if (opened) id = static_cast<pdf::DocId>(opened->id);
    promise->set_value(std::move(opened));
    // The engine is idle while the window comes up: the first sheet is parsed
    // then, not when the page asks for its first picture.
    if (id) (void)pdf::keep_page_loaded(*engine, *id, 0);
  });
}

// The page asks whether text recognition is there as soon as it starts; the
// answer reads the whole ISO 639 table, which would hold up the main thread.
void start_ocr_lookup(AppState& app, Runtime& runtime) {
  auto promise = std::make_shared<std::promise<bool>>();
  app.ocr_present = promise->get_future().share();
  runtime.spawn([env = app.env, promise] { promise->set_value(ocr_present(env)); });
}

void start_update_loop(platform::Shell& shell, AppState& app) {
  app.update_loop = std::make_unique<UpdateLoopThread>(
      [&shell, &app](const std::function<bool(std::chrono::milliseconds)>& sleep) {
        update_loop(
            app.updates.start_delay_ms, [&app] { return check_updates_now(app, false); },
            [&shell](const UpdateInfo& info) { shell.emit("update-ready", json::write_json(write_update_info(info))); },
            sleep);
      });
}

UpdateSettings with_test_overrides(UpdateSettings updates, const UpdateTestOverrides& overrides, bool test_mode) {
  // A test build never asks the real feed: without a test feed its checks fail
  // at once, before any traffic leaves the machine.
  if (test_mode && !overrides.feed_url) updates.feed_url.clear();
  updates.ca_file = overrides.ca_file;
  updates.start_delay_ms = overrides.start_delay_ms;
  return updates;
}

}  // namespace

InstallFolders find_install_folders(const fs::path& program_folder, const std::optional<std::string>& path_variable) {
  InstallFolders found;
  found.pdfium_folder = is_existing_file(program_folder / "pdfium" / pdfium::kPdfiumLibraryName)
                            ? program_folder / "pdfium"
                            : fs::path(".");
  fs::path bundled_qpdf = program_folder / "qpdf" / "qpdf";
  found.qpdf_program = is_existing_file(bundled_qpdf) ? std::optional(bundled_qpdf) : qpdf_on_path(path_variable);
  return found;
}

std::optional<std::string> path_to_pre_open(const std::vector<std::string>& args) {
  auto verb = first_verb(args);
  if (verb == "combine" || verb == "compare") return std::nullopt;
  auto paths = pdf_paths_from_args(args);
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

std::expected<std::unique_ptr<AppState>, std::string> setup_app(platform::Shell& shell, SetupInputs inputs) {
  auto data_dir = app_folder(inputs.identifier, inputs.env);
  if (!data_dir) return std::unexpected(data_dir.error());
  InstallFolders install = find_install_folders(inputs.program_folder, inputs.env("PATH"));

  auto engine =
      pdf::start_engine(pdf::EngineConfig{install.pdfium_folder, *data_dir / "undo", compare::compare_functions()});
  if (!engine) return std::unexpected(engine.error());

  const bool test_mode = is_test_identifier(inputs.identifier);
  auto app = std::make_unique<AppState>(settings_path_in(*data_dir), *data_dir, test_mode);
  app->identifier = inputs.identifier;
  app->env = inputs.env;
  app->engine = std::move(*engine);
  app->qpdf_program = std::move(install.qpdf_program);
  app->args = std::move(inputs.args);
  if (auto path = path_to_pre_open(app->args)) start_pre_open(*app, *inputs.runtime, *path);
  start_ocr_lookup(*app, *inputs.runtime);

  // Failures are left to the readers and writers, which report their own.
  std::error_code ignored;
  fs::create_directories(*data_dir, ignored);

  SettingsMap settings = read_settings(app->settings.path());
  UpdateTestOverrides overrides = read_update_test_overrides(inputs.identifier, inputs.env);
  app->upd.feed_override = overrides.feed_url;
  app->upd.pubkey_override = overrides.pubkey;
  app->updates = with_test_overrides(std::move(inputs.updates), overrides, test_mode);
  app->prefs.set(prefs_from_settings(settings, inputs.env));

  // Started last: its first check reads the state made above.
  start_update_loop(shell, *app);
  return app;
}

}  // namespace velmo::shell
