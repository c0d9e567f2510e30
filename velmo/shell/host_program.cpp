/*
 * Swaps a test process for its host-only twin through execv.
 */
#include "velmo/shell/host_program.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "velmo/base/environment.h"
#include "velmo/services/app_folder.h"

namespace velmo::shell {

void hand_over_to_host_program(char** argv) {
  auto address = process_env("VELMO_TEST_HOST");
  if (!address || address->empty()) return;
  // Must outlive args, which points into this string.
  const std::string program = (running_program_folder() / kHostProgram).string();
  std::vector<char*> args{const_cast<char*>(program.c_str())};
  // Starts at 1 because the program's path takes the place of argv[0].
  for (char** arg = argv + 1; *arg; ++arg) args.push_back(*arg);
  args.push_back(nullptr);
  execv(program.c_str(), args.data());  // returns only on failure
}

}  // namespace velmo::shell
