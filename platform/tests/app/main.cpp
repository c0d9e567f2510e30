// The shell's test app as its own process, for the tests that need one:
//   platform_test_app host ADDRESS            serves it on ADDRESS
//   platform_test_app window IDENTIFIER ARGS  runs its window; a second launch
//                                             is reported on standard output
#include <cstdio>
#include <string_view>

#include "tests/support/test_app.h"

int main(int argc, char** argv) {
  using namespace platform;
  if (argc >= 3 && std::string_view(argv[1]) == "host") {
    auto app = testing::make_test_app("org.tallox.platform.hosttest.test");
    return run_test_host(app->context, app->hooks, argv[2], argc, argv);
  }
  if (argc >= 3 && std::string_view(argv[1]) == "window") {
    auto app = testing::make_test_app(argv[2]);
    app->on_ready = [](Shell&) {
      std::puts("ready");
      std::fflush(stdout);
    };
    auto report = app->hooks.on_second_instance;
    app->hooks.on_second_instance = [report](Shell& shell, std::vector<std::string> args, std::string cwd) {
      std::string line = "second";
      for (const auto& arg : args) line += " " + arg;
      std::printf("%s | %s\n", line.c_str(), cwd.c_str());
      std::fflush(stdout);
      report(shell, std::move(args), std::move(cwd));
    };
    return run_window_app(app->context, app->hooks, argc, argv);
  }
  std::fputs("usage: platform_test_app host ADDRESS | window IDENTIFIER [ARGS...]\n", stderr);
  return 2;
}
