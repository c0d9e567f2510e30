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
#include "setup/silent_install.h"
#include "setup/test_host_entry.h"
#include "setup/window_icon.h"
#include "velmo/ui/assets.h"

namespace tallox::setup {

int run_setup_window(std::string_view identifier, const SetupOptions& options, const RunnerPlaces& places, int argc,
                     char** argv) {
  platform::prepare_process();
  const auto profile = webview_profile_dir(places.env);
  // Built on a thread of its own with a roomy stack, as the apps build theirs.
  platform::AppContext context;
  auto built = platform::run_on_own_stack(8 << 20, "setup-context", [&] { context = setup_context(identifier); });
  if (!built) {
    std::fprintf(stderr, "Tallox Setup could not build its configuration: %s\n", built.error().c_str());
    return kExitContextFailed;
  }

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

  if (auto code = run_test_host_when_asked(context, hooks, places.env, argc, argv)) return *code;

  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr,
                 "Tallox Setup needs a display to show its window. To install without one, run it with /S.\n");
    return 1;
  }
  // The maker's app icon, from the page's own pictures; without it the
  // window takes the system's.
  const auto icon = velmo::ui::resolve_asset(setup_web_files(), "/brand/tallox-app-icon.svg", "");
  if (!set_default_window_icon(icon.bytes)) std::fprintf(stderr, "Tallox Setup: the window icon could not be drawn\n");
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
