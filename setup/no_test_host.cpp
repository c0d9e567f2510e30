// The release setup: always its window.
#include "setup/test_host_entry.h"

namespace tallox::setup {

std::optional<int> run_test_host_when_asked(platform::AppContext&, platform::AppHooks&, const installer::EnvLookup&,
                                            int, char**) {
  return std::nullopt;
}

}  // namespace tallox::setup
