/*
 * Builds the state the app runs on: finds the app folder, starts the PDF engine, then fills in an
 * `AppState`. A missing folder or an engine that fails to start ends the set-up with its error.
 */
#include "ostrane/shell/setup.h"

#include <system_error>

#include "ostrane/shell/command_line.h"
#include "ostrane/shell/install_folders.h"
#include "velmo/services/app_folder.h"
#include "velmo/services/settings.h"

namespace ostrane::shell {
namespace fs = std::filesystem;

std::expected<std::unique_ptr<AppState>, std::string> setup_app(SetupInputs inputs) {
  auto app_dir = velmo::shell::app_folder(inputs.identifier, inputs.env);
  if (!app_dir) return std::unexpected(app_dir.error());

  const fs::path pdfium_folder = pdfium_library_path(inputs.resource_folder, inputs.program_folder);
  auto engine = pdf::start_engine(pdf::EngineConfig{pdfium_folder, *app_dir / "versions",
                                                    qpdf_path(pdfium_folder, inputs.env("PATH"))});
  if (!engine) return std::unexpected(engine.error());

  auto app = std::make_unique<AppState>();
  app->engine = std::move(*engine);
  std::vector<std::string> pdfs = startup_pdf_args(inputs.args);
  // Sent as soon as the engine runs, before the rest of the set-up. Only the first PDF is
  // pre-opened; the others stay in `args`.
  if (!pdfs.empty()) app->preopen.emplace(PreOpen{pdfs.front(), pdf::send_preopen(*app->engine, pdfs.front())});

  // Failing to create the folder does not stop the start.
  std::error_code ignored;
  fs::create_directories(*app_dir, ignored);
  app->settings_path = velmo::shell::settings_path_in(*app_dir);
  app->app_dir = *app_dir;
  // Moved only now, because `startup_pdf_args` reads the arguments above.
  app->args = std::move(inputs.args);
  app->env = inputs.env;
  app->test_mode = velmo::shell::is_test_identifier(inputs.identifier);
  app->resource_folder = std::move(inputs.resource_folder);
  return app;
}

}  // namespace ostrane::shell
