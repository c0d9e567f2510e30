// The program's entry. The same sources build the released program and the
// test program; they differ only in the identifier (VELMO_TEST_BUILD).
#include "velmo/shell/run.h"
#include "velmo/ui/app_config.h"

#ifndef VELMO_TEST_BUILD
#error "VELMO_TEST_BUILD must be defined by the build"
#endif

namespace {

constexpr std::string_view kIdentifier =
    VELMO_TEST_BUILD ? velmo::ui::kTestIdentifier : velmo::ui::kReleaseIdentifier;

int exe_main(int argc, char** argv) { return velmo::shell::run(kIdentifier, argc, argv); }

}  // namespace

int main(int argc, char** argv) { return exe_main(argc, argv); }
