#include "setup/page_permissions.h"

#include <array>

namespace tallox::setup {
namespace {

using velmo::ui::Granted;

// Beyond the shell's default sets, which ask nothing of the system beyond
// reading: the window operations of the page's own title bar and start-up.
constexpr std::array kWindowOperations = {
    Granted{"core:window:allow-show", "window", "show"},
    Granted{"core:window:allow-minimize", "window", "minimize"},
    Granted{"core:window:allow-close", "window", "close"},
    Granted{"core:window:allow-set-focus", "window", "set_focus"},
    Granted{"core:window:allow-start-dragging", "window", "start_dragging"},
};

}  // namespace

velmo::ui::GrantTable setup_grant_table() {
  return velmo::ui::grant_table_with_default_sets(kWindowOperations);
}

}  // namespace tallox::setup
