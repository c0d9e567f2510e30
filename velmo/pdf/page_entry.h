// One page as the front end knows it: a uid that stays with the page through
// page edits and a revision that changes whenever its look changes, so the
// viewer's bitmap cache (keyed by uid and rev) knows what to render again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velmo::pdf {

struct PageEntry {
  std::uint32_t uid = 0;
  float w = 612;
  float h = 792;
  std::optional<std::string> label;
  std::uint32_t rev = 0;

  bool operator==(const PageEntry&) const = default;
};

// {"uid","w","h","label","rev"}; floats in their shortest form.
nlohmann::ordered_json page_entry_json(const PageEntry& page);

}  // namespace velmo::pdf
