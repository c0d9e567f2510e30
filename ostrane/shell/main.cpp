// The editor's entry. The same sources build the released program and the
// test program; they differ only in the identifier (OSTRANE_TEST_BUILD).
#include "ostrane/shell/run.h"
#include "ostrane/ui/app_config.h"

#ifndef OSTRANE_TEST_BUILD
#error "OSTRANE_TEST_BUILD must be defined by the build"
#endif

int main(int argc, char** argv) {
  ostrane::shell::run(OSTRANE_TEST_BUILD ? ostrane::ui::kTestIdentifier : ostrane::ui::kReleaseIdentifier, argc, argv);
}
