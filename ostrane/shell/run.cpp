#include "ostrane/shell/run.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <memory>
#include <optional>

#include "ostrane/shell/command_line.h"
#include "ostrane/shell/dispatcher.h"
#include "ostrane/shell/setup.h"
#include "ostrane/ui/app_config.h"
#include "velmo/shell/app_hooks.h"
#include "velmo/shell/context_stack.h"
#include "velmo/services/app_folder.h"

namespace ostrane::shell {
namespace {

using ui::GeneratedContext;

constexpr int kFailedExit = 101;
// Document commands mostly wait for the engine thread while holding a worker.
constexpr std::size_t kCommandWorkers = 16;

std::optional<std::string> test_host_address(std::string_view identifier) {
  if (!velmo::shell::is_test_identifier(identifier)) return std::nullopt;
  const char* address = std::getenv("OSTRANE_TEST_HOST");
  if (!address || !*address) return std::nullopt;
  return std::string(address);
}

}  // namespace

void run(std::string_view identifier, int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  platform::prepare_process();  // before the context and command threads and GTK start

  const std::filesystem::path program_folder = velmo::shell::running_program_folder();
  auto built = velmo::shell::build_on_context_stack<GeneratedContext>(
      [&] { return ui::generated_context(identifier, program_folder); }, kFailedExit);
  if (!built) {
    std::fprintf(stderr, "the generated application context failed during creation: %s\n", built.error().c_str());
    std::exit(kFailedExit);
  }
  GeneratedContext& ctx = *built;
  if (velmo::shell::is_test_identifier(identifier)) platform::add_probe_script(ctx.app, "OSTRANE_TEST_PROBE");
  // Test builds: OSTRANE_TEST_PRINT_TO names the PDF file the page's prints go to.
  if (const char* print_to = std::getenv("OSTRANE_TEST_PRINT_TO");
      velmo::shell::is_test_identifier(identifier) && print_to && *print_to)
    ctx.app.test_print_to = print_to;

  const std::optional<std::string> host_address = test_host_address(identifier);
  // The window's web view needs a display; the shell cannot be built without one.
  if (!host_address && !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "error while running Ostrane: cannot open a display\n");
    std::exit(kFailedExit);
  }

  CommandEnv env;
  env.started = started;
  std::unique_ptr<AppState> app;
  // Kept until the process ends: tasks may still run while it ends.
  auto* runtime = new velmo::shell::Runtime(kCommandWorkers);
  env.runtime = runtime;

  SetupInputs inputs;
  inputs.identifier = std::string(identifier);
  inputs.args = velmo::shell::collect_args(argc, argv);
  inputs.program_folder = program_folder;
  inputs.resource_folder = program_folder;

  platform::AppHooks hooks = velmo::shell::app_hooks(
      env, app, [&env](platform::Invocation& invocation) { return invoke_handler(env, invocation); },
      [&inputs](platform::Shell&) { return setup_app(std::move(inputs)); }, ostrane::shell::on_second_instance);

  int exit_code = host_address
                      ? platform::run_test_host(std::move(ctx.app), std::move(hooks), *host_address, argc, argv)
                      : platform::run_window_app(std::move(ctx.app), std::move(hooks), argc, argv);
  // The engine thread and the command tasks are not waited for.
  std::fflush(nullptr);
  std::_Exit(exit_code);
}

}  // namespace ostrane::shell
