// The user's login name, for the author of annotations and signatures.
#pragma once

#include <string>

#include "velmo/base/environment.h"

namespace ostrane::shell {

// USERNAME when set (empty included), else USER, else ""; a value that is
// not UTF-8 counts as not set.
std::string user_name(const velmo::shell::EnvLookup& env);

}  // namespace ostrane::shell
