#include "setup/test_host_entry.h"

#include <cstdio>

#include "setup/installer/fs_util.h"

namespace tallox::setup {
namespace {

// The script end-to-end tests add to the real window's page to act on it from inside.
void add_test_probe(platform::AppContext& context, const std::optional<std::string>& path) {
  if (!path || path->empty()) return;
  auto text = installer::read_whole_file(*path);
  if (!text) {
    std::fprintf(stderr, "TALLOX_TEST_PROBE: %s\n", text.error().c_str());
    return;
  }
  context.test_user_scripts.push_back(std::move(*text));
}

}  // namespace

std::optional<int> run_test_host_when_asked(platform::AppContext& context, platform::AppHooks& hooks,
                                            const installer::EnvLookup& env, int argc, char** argv) {
  add_test_probe(context, env("TALLOX_TEST_PROBE"));
  const std::optional<std::string> host = env("TALLOX_TEST_HOST");
  if (!host || host->empty()) return std::nullopt;
  return platform::run_test_host(std::move(context), std::move(hooks), *host, argc, argv);
}

}  // namespace tallox::setup
