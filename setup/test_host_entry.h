#pragma once
// Test builds serve the setup's page to a browser instead of opening its
// window when TALLOX_TEST_HOST is set, and add the TALLOX_TEST_PROBE script
// to the window's page; release builds carry neither.

#include <platform/shell.h>

#include <optional>

#include "setup/installer/user_places.h"

namespace tallox::setup {

// The exit code of a test host run, or nullopt when the window is to open.
// May add the probe script to `context` first.
std::optional<int> run_test_host_when_asked(platform::AppContext& context, platform::AppHooks& hooks,
                                            const installer::EnvLookup& env, int argc, char** argv);

}  // namespace tallox::setup
