// The spine of the process: build the compiled-in context, make sure the web
// view runtime is there, then hand the app to the shell's event loop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace velmo::shell {

// The window side of the program: the web view runtime check and the shell's
// window. A program that only serves the test host goes without it, and so
// links neither GTK nor WebKit.
struct WindowSide {
  // nullopt when the web view can run; else the exit code after telling the user.
  std::optional<int> (*check_runtime)(const std::string& identifier, const std::string& product);
  int (*run)(platform::AppContext context, platform::AppHooks hooks, int argc, char** argv);
};

// Runs the app under `identifier` (the released or the test one). Returns the
// process exit code: the event loop's, 0 after the missing-runtime notice, 101
// when the context cannot be built, 2 without `window` when no test host was
// asked for.
int run(std::string_view identifier, const WindowSide* window, int argc, char** argv);

// The four-group version rule: after trimming white space and trailing NULs,
// the first word must be four dot-separated groups of 1 to 9 ASCII digits, not
// all of them zero.
bool webview_version_present(std::string_view version_text);

// The test hook: with an identifier ending ".test", `no_webview` (the value of
// VELMO_TEST_NO_WEBVIEW2) being "1" once trimmed makes the runtime count as
// absent without asking the system.
bool webview_forced_absent(std::string_view identifier, const std::optional<std::string>& no_webview);

}  // namespace velmo::shell
