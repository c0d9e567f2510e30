// Drives the real window's page from a test: runs script in it and waits,
// turning the main loop, for what the test needs.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace platform::testing {

// Turns the main loop until `done` holds; false when it still does not after
// a generous bound (the test then fails instead of hanging).
bool turn_loop_until(const std::function<bool()>& done);

// Runs `body` as the body of an async function in the page and returns its
// result as JSON; {"thrown": text} when it throws or rejects.
nlohmann::json run_in_page(WebKitWebView* view, const std::string& body);

// Waits until the page and its scripts have loaded.
bool wait_for_page(WebKitWebView* view);

}  // namespace platform::testing
