// Building a program's context (its whole configuration and front-end table)
// on a thread with a generous stack while the main thread waits: both programs
// start this way, each with its own context.
#pragma once

#include <platform/shell.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <expected>
#include <functional>
#include <string>

namespace velmo::shell {

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// What `build` gives, built on a thread with an 8 MiB stack; an exception it
// throws becomes the error. A process that cannot make that thread cannot
// start: it says so and ends with `failed_exit`.
template <typename Context>
std::expected<Context, std::string> build_on_context_stack(
    const std::function<std::expected<Context, std::string>()>& build, int failed_exit) {
  std::expected<Context, std::string> result = std::unexpected(std::string("no result"));
  auto ran = platform::run_on_own_stack(kContextStackBytes, "context-create", [&] {
    try {
      result = build();
    } catch (const std::exception& e) {
      result = std::unexpected(std::string(e.what()));
    }
  });
  if (!ran) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", ran.error().c_str());
    std::exit(failed_exit);
  }
  return result;
}

}  // namespace velmo::shell
