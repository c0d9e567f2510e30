// The editor's protected store: any name of ASCII letters, digits, "-" and
// "_", bound to the editor's own associated data.
#pragma once

#include <string_view>

#include "velmo/services/secure_store.h"

namespace ostrane::shell {

// Not empty; every byte an ASCII letter or digit, "-" or "_".
bool is_secret_name(std::string_view name);

const velmo::shell::SecureStoreRules& editor_secure_rules();

}  // namespace ostrane::shell
