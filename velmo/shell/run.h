// The spine of the process: build the compiled-in context, make sure the web
// view runtime is there, then hand the app to the shell's event loop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmo::shell {

// Runs the app under `identifier` (the released or the test one). Returns the
// process exit code: the event loop's, 0 after the missing-runtime notice, 101
// when the context cannot be built.
int run(std::string_view identifier, int argc, char** argv);

// The four-group version rule: after trimming white space and trailing NULs,
// the first word must be four dot-separated groups of 1 to 9 ASCII digits, not
// all of them zero.
bool webview_version_present(std::string_view version_text);

// The test hook: with an identifier ending ".test", `no_webview` (the value of
// VELMO_TEST_NO_WEBVIEW2) being "1" once trimmed makes the runtime count as
// absent without asking the system.
bool webview_forced_absent(std::string_view identifier, const std::optional<std::string>& no_webview);

}  // namespace velmo::shell
