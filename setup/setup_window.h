#pragma once
// The setup with its window (or, in test builds with TALLOX_TEST_HOST, its
// page served to a browser): the page's commands, and the clean-up child
// started as the window's loop ends.

#include <string_view>

#include "setup/installer_runner.h"
#include "setup/switches.h"

namespace tallox::setup {

int run_setup_window(std::string_view identifier, const SetupOptions& options, const RunnerPlaces& places, int argc,
                     char** argv);

}  // namespace tallox::setup
