#include "setup/setup_window.h"

#include <gtk/gtk.h>
#include <platform/window_options.h>

#include <cstdio>
#include <filesystem>

#include "setup/embedded_data.h"
#include "setup/installer/fs_util.h"
#include "setup/profile_cleanup.h"
#include "setup/setup_commands.h"
#include "setup/setup_config.h"

namespace tallox::setup {
namespace {

// Test builds: TALLOX_TEST_PROBE names a script the window adds to its page,
// for end-to-end tests that act on the real window from inside.
void add_test_probe(platform::AppContext& context, const std::optional<std::string>& path) {
  if (!path || path->empty()) return;
  auto text = installer::read_whole_file(*path);
  if (!text) {
    std::fprintf(stderr, "TALLOX_TEST_PROBE: %s\n", text.error().c_str());
    return;
  }
  context.test_user_scripts.push_back(std::move(*text));
}

}  // namespace

int run_setup_window(std::string_view identifier, const SetupOptions& options, const RunnerPlaces& places, int argc,
                     char** argv) {
  platform::prepare_process();
  const auto profile = webview_profile_dir(places.env);
  platform::AppContext context = setup_context(identifier);

  CommandEnv env;
  env.app = App{options.testdir, options.preselect};
  env.places = places;
  env.versions_text = std::string(embedded_versions_text());
  env.licence = embedded_licence;
  env.site = std::string(kProductSite);
  env.start = start_program;

  platform::AppHooks hooks;
  hooks.invoke = [&env](platform::Invocation& call) { return setup_invoke(env, call); };
  hooks.setup = [&env](platform::Shell& shell) -> std::expected<void, std::string> {
    env.shell = &shell;
    return {};
  };

  std::optional<std::string> host;
  if (is_test_identifier(identifier)) {
    host = places.env("TALLOX_TEST_HOST");
    add_test_probe(context, places.env("TALLOX_TEST_PROBE"));
  }
  if (host && !host->empty()) return platform::run_test_host(std::move(context), std::move(hooks), *host, argc, argv);

  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr,
                 "Tallox Setup needs a display to show its window. To install without one, run it with /S.\n");
    return 1;
  }
  // A folder left by an earlier setup; one a running setup still uses stays.
  installer::remove_tree(profile);
  platform::WindowOptions window;
  window.single_instance = false;  // every start is a setup of its own
  window.web_data_folder = profile.string();
  window.centered = true;
  const int code = platform::run_window_app(std::move(context), std::move(hooks), std::move(window), argc, argv);
  // The web processes still hold the data folder for a moment: the child
  // removes it once they have let go.
  start_cleanup_child();
  return code;
}

}  // namespace tallox::setup
