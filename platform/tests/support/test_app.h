// A tiny app for the shell's tests: a few front-end files of its own, a
// permission check that refuses what the tests expect refused, and a handful
// of commands that answer in every way a command can.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace platform::testing {

// The refusal text of the test permission check.
std::string refusal(std::string_view command);

struct TestApp {
  AppContext context;
  AppHooks hooks;
  Shell* shell = nullptr;          // set by the set-up step
  std::atomic<int> app_calls{0};   // app commands that reached the app
  std::function<void(Shell&)> on_ready;  // runs after set-up, from the main loop

  std::mutex mutex;
  std::vector<std::vector<std::string>> second_launches;  // args, then cwd last
};

// `identifier` keys the single instance; `scheme` is the app's URI scheme.
std::unique_ptr<TestApp> make_test_app(std::string identifier, std::string scheme = "shelltest");

}  // namespace platform::testing
