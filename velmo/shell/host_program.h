// Test builds: the test host runs in a program of its own, `velmo-test-host`,
// built from the same sources without the window, so that it loads neither
// GTK nor WebKit (their libraries alone are most of an idle host's memory).
#pragma once

namespace velmo::shell {

// The host-only program's file name, beside the test program.
inline constexpr const char* kHostProgram = "velmo-test-host";

// When VELMO_TEST_HOST is set and not empty, replaces this process with the
// host-only program beside it, same arguments and environment. Returns when
// the variable is not set or that program cannot be started; the host then
// runs in this process as before.
void hand_over_to_host_program(char** argv);

}  // namespace velmo::shell
