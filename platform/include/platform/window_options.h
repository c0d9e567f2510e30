// How the windowed shell runs beyond the app's compiled-in window: what a
// setup program needs and the apps leave at their defaults.
#pragma once

#include <optional>
#include <string>

#include <platform/shell.h>

namespace platform {

struct WindowOptions {
  // false: every start is a process of its own (no hand-over to a running one).
  bool single_instance = true;
  // The web view's data and cache folder; the web view's default when unset.
  std::optional<std::string> web_data_folder;
  // The window opens in the middle of the screen.
  bool centered = false;
};

// run_window_app with these options.
int run_window_app(AppContext context, AppHooks hooks, WindowOptions options, int argc, char** argv);

}  // namespace platform
