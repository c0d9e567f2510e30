#pragma once
// Reading the process environment through a function, so code that depends on
// variables can be given a fixed set in tests instead of changing the process's.

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace velmo::shell {

// Returns the value of a variable, or nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

inline std::optional<std::string> process_env(const char* name) {
  if (const char* value = std::getenv(name)) return std::string(value);
  return std::nullopt;
}

}  // namespace velmo::shell
