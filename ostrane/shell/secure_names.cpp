#include "ostrane/shell/secure_names.h"

#include <algorithm>

namespace ostrane::shell {

namespace {
// Bound to every stored item; items written under other data never open.
constexpr std::string_view kAssociatedData = "ostrane/secure/v1";
static_assert(kAssociatedData.size() == 17);
}  // namespace

bool is_secret_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

const velmo::shell::SecureStoreRules& editor_secure_rules() {
  static constexpr velmo::shell::SecureStoreRules rules{is_secret_name, kAssociatedData};
  return rules;
}

}  // namespace ostrane::shell
