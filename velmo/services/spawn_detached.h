#pragma once
// Starting a helper program that the app does not wait for.

#include <expected>
#include <string>
#include <vector>

namespace velmo::shell {

// Starts argv[0] (looked up on PATH) with exactly these arguments — no shell is
// involved, so nothing in them is interpreted. Standard input and output are
// /dev/null, standard error is the app's, no other descriptor is inherited. The
// child is not waited for; a background thread reaps it when it ends. The error
// is the system's text when the program cannot be started.
std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv);

}  // namespace velmo::shell
