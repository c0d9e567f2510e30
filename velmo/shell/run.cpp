#include "velmo/shell/run.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <expected>

#include "velmo/services/app_folder.h"
#include "velmo/shell/app_state.h"
#include "velmo/shell/app_hooks.h"
#include "velmo/shell/cli_files.h"
#include "velmo/shell/context_stack.h"
#include "velmo/shell/dispatcher.h"
#include "velmo/base/environment.h"
#include "velmo/services/runtime.h"
#include "velmo/shell/setup.h"
#include "velmo/text/utf8.h"
#include "velmo/ui/app_config.h"

namespace velmo::shell {
namespace {

using velmo::ui::GeneratedContext;

constexpr int kContextFailedExit = 101;
constexpr int kNoWindowExit = 2;
// Asynchronous commands mostly wait (on the engine, files, the network) while
// holding their worker; a pool as wide as the processor count would let a
// burst of renders hold every worker while a later command waits to be issued.
constexpr std::size_t kCommandWorkers = 64;

// The text up to its first white space (Unicode), or all of it.
std::string_view first_word(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t start = pos;
    auto c = velmo::text::next_code_point(text, pos);
    if (!c) return text;  // malformed: cannot hold a valid version anyway
    if (velmo::text::is_unicode_white_space(*c)) return text.substr(0, start);
  }
  return text;
}

UpdateSettings update_settings_of(const GeneratedContext& ctx) {
  UpdateSettings updates;
  updates.version = ctx.app.version;
  updates.feed_url = ctx.updates.endpoint;
  updates.public_key = ctx.updates.pubkey;
  updates.require_signed_version = ctx.updates.require_signed_version;
  return updates;
}

}  // namespace

bool webview_version_present(std::string_view version_text) {
  std::string_view text = velmo::text::trim_unicode_white_space(version_text);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  std::string_view word = first_word(text);
  int groups = 0;
  bool nonzero = false;
  while (true) {
    auto dot = word.find('.');
    std::string_view group = word.substr(0, dot);
    if (group.empty() || group.size() > 9) return false;
    for (char c : group) {
      if (c < '0' || c > '9') return false;
      nonzero |= c != '0';
    }
    ++groups;
    if (dot == std::string_view::npos) break;
    word.remove_prefix(dot + 1);
  }
  return groups == 4 && nonzero;
}

bool webview_forced_absent(std::string_view identifier, const std::optional<std::string>& no_webview) {
  return is_test_identifier(identifier) && no_webview && velmo::text::is_valid_utf8(*no_webview) &&
         velmo::text::trim_unicode_white_space(*no_webview) == "1";
}

int run(std::string_view identifier, const WindowSide* window, int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  platform::prepare_process();  // before the context and command threads and GTK start

  auto built = build_on_context_stack<GeneratedContext>([identifier] { return velmo::ui::generated_context(identifier); },
                                                       kContextFailedExit);
  if (!built) {
    std::fprintf(stderr, "the application context failed during creation: %s\n", built.error().c_str());
    return kContextFailedExit;
  }
  GeneratedContext& ctx = *built;
  if (is_test_identifier(identifier)) platform::add_probe_script(ctx.app, "VELMO_TEST_PROBE");
  // Test builds: VELMO_TEST_PRINT_TO names the PDF file prints go to.
  if (is_test_identifier(identifier)) {
    auto print_to = process_env("VELMO_TEST_PRINT_TO");
    if (print_to && !print_to->empty()) ctx.app.test_print_to = *print_to;
    ctx.app.test_print_landscape_by_hand = process_env("VELMO_TEST_PRINT_LANDSCAPE_BY_HAND").value_or("") == "1";
  }

  // The test host serves the page to a browser; it needs no display or web view.
  std::optional<std::string> host_address;
  if (is_test_identifier(identifier)) host_address = process_env("VELMO_TEST_HOST");
  if (host_address && host_address->empty()) host_address.reset();
  if (!host_address && !window) {
    std::fprintf(stderr, "this program only serves the test host: set VELMO_TEST_HOST\n");
    return kNoWindowExit;
  }
  if (!host_address) {
    if (auto exit_code = window->check_runtime(ctx.app.identifier, ctx.app.product_name)) return *exit_code;
  }

  CommandEnv env;
  env.version = ctx.app.version;
  env.started = started;
  std::unique_ptr<AppState> app;
  int exit_code = 0;
  {
    // Inside this block so that its workers are joined, and the tasks they run
    // have finished, before the process ends.
    Runtime runtime(kCommandWorkers);
    env.runtime = &runtime;

    SetupInputs inputs;
    inputs.identifier = std::string(identifier);
    inputs.args = collect_args(argc, argv);
    inputs.program_folder = running_program_folder();
    inputs.updates = update_settings_of(ctx);
    inputs.runtime = &runtime;

    platform::AppHooks hooks = app_hooks(
        env, app, [&env](platform::Invocation& invocation) { return invoke_handler(env, invocation); },
        [&inputs](platform::Shell& shell) { return setup_app(shell, std::move(inputs)); }, on_second_instance);

    // The drawing app never prints its page to PDF, so its test host has no
    // need of the printing host's offscreen web view.
    exit_code = host_address
                    ? platform::run_plain_test_host(std::move(ctx.app), std::move(hooks), *host_address, argc, argv)
                    : window->run(std::move(ctx.app), std::move(hooks), argc, argv);
  }
  // Threads that outlive the loop (markup loading, the update loop, the
  // engine) are not waited for: the loop's exit code ends the process now.
  std::fflush(nullptr);
  std::_Exit(exit_code);
}

}  // namespace velmo::shell
