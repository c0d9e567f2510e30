// The test host that prints: kept out of the plain host's file so that a
// program serving only the plain host links no web view code.
#include "host/test_host.h"
#include "shell/print_to_pdf.h"

namespace platform {

int run_test_host(AppContext context, AppHooks hooks, std::string_view address, int, char**) {
  return detail::serve_test_host(std::move(context), std::move(hooks), address, detail::print_uri_offscreen);
}

}  // namespace platform
