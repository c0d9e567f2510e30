/*
 * Builds the two error texts that read_arg returns: one for an absent argument, one for an
 * argument whose value its reader rejects.
 */
#include "velmo/base/json/args.h"

#include <fmt/format.h>

namespace velmo::json {

std::string missing_argument(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid_argument(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

}  // namespace velmo::json
