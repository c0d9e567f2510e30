// For tests and benchmarks: a shell command line run to its end, with its
// exit status and standard output (the arguments are the caller's own,
// quoted by it).
#pragma once

#include <stdio.h>

#include <cstdio>
#include <string>
#include <utility>

namespace velmo::pdf::testing {

// pclose's status and the output; -1 and nothing when the command could not
// be started.
inline std::pair<int, std::string> run_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return {::pclose(pipe), std::move(out)};
}

inline std::string command_output(const std::string& command) { return run_output(command).second; }

}  // namespace velmo::pdf::testing
