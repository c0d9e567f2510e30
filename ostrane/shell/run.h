// The spine of the editor's process: record the start instant, build the
// compiled-in context on a thread of its own, then hand the app to the
// shell's event loop (or, in a test build, to the test host).
#pragma once

#include <string_view>

namespace ostrane::shell {

// Runs the editor under `identifier` (the released or the test one). Ends the
// process with the loop's exit code: 0 after a normal close and for a later
// launch that handed over its files, 101 when the context, the set-up step or
// the shell fails.
[[noreturn]] void run(std::string_view identifier, int argc, char** argv);

}  // namespace ostrane::shell
