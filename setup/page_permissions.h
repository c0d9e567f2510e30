#pragma once
// What the setup's page may call of the shell's built-in commands: the
// default set of each of the shell's nine groups and five window operations
// beyond them, for the window "main" and its own page only. The setup's own
// commands are not subject to this.

#include "velmo/ui/permissions.h"

namespace tallox::setup {

// The resolved grant of the window "main"; velmo::ui::check_permission
// answers from it.
velmo::ui::GrantTable setup_grant_table();

}  // namespace tallox::setup
