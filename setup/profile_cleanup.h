#pragma once
// The web view's data folder of the setup window, and the clean-up child the
// setup starts as it ends, which removes it once the web processes let go.

#include <filesystem>

#include "setup/installer/user_places.h"

namespace tallox::setup {

// <work base>/tallox-setup-webview: fixed, so a stale one is found again.
std::filesystem::path webview_profile_dir(const installer::EnvLookup& env);

// Up to 20 tries, 500 ms apart, to remove the folder; ends the process with 0.
[[noreturn]] void cleanup_webview_profile(const installer::EnvLookup& env);

// Starts this program again with "/cleanup", not waited for; failures are ignored.
void start_cleanup_child();

}  // namespace tallox::setup
