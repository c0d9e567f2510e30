#include <cstdio>

#include "platform/shell.h"

namespace platform {

// Interim: the window follows in the next change.
int run_window_app(AppContext, AppHooks, int, char**) {
  std::fputs("the window shell is not built yet\n", stderr);
  return 1;
}

}  // namespace platform
