// The program's entry. The same sources build the released program, the test
// program and the test program's host-only twin; they differ in the
// identifier (VELMO_TEST_BUILD) and in whether the window is linked in
// (VELMO_HOST_ONLY).
#include "velmo/shell/run.h"
#include "velmo/ui/app_config.h"

#ifndef VELMO_TEST_BUILD
#error "VELMO_TEST_BUILD must be defined by the build"
#endif
#ifndef VELMO_HOST_ONLY
#define VELMO_HOST_ONLY 0
#endif

#if VELMO_HOST_ONLY
static_assert(VELMO_TEST_BUILD, "only the test program has a host-only twin");
#else
#include "velmo/shell/host_program.h"
#include "velmo/shell/window_side.h"
#endif

namespace {

constexpr std::string_view kIdentifier =
    VELMO_TEST_BUILD ? velmo::ui::kTestIdentifier : velmo::ui::kReleaseIdentifier;

#if VELMO_HOST_ONLY
int exe_main(int argc, char** argv) { return velmo::shell::run(kIdentifier, nullptr, argc, argv); }
#else
int exe_main(int argc, char** argv) {
#if VELMO_TEST_BUILD
  velmo::shell::hand_over_to_host_program(argv);
#endif
  const velmo::shell::WindowSide window = velmo::shell::window_side();
  return velmo::shell::run(kIdentifier, &window, argc, argv);
}
#endif

}  // namespace

int main(int argc, char** argv) { return exe_main(argc, argv); }
