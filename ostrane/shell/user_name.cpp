/*
 * Asks the passed environment lookup for two variables in turn; the first valid UTF-8 value ends
 * the loop.
 */
#include "ostrane/shell/user_name.h"

#include "velmo/text/utf8.h"

namespace ostrane::shell {

std::string user_name(const velmo::shell::EnvLookup& env) {
  for (const char* variable : {"USERNAME", "USER"})
    if (auto value = env(variable); value && velmo::text::is_valid_utf8(*value)) return *value;
  return {};
}

}  // namespace ostrane::shell
