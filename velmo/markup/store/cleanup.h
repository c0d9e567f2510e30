// Markups a document edit removes or resets as a whole, without moving any
// page: removing hidden information, flattening, applying redactions.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

namespace velmo::markup {

struct MarkupCleanup {
  struct KeepAll {};
  struct RemoveOther {};  // the markups of kind `other`
  struct RemoveAll {};
  struct RemoveIds {
    std::vector<std::uint32_t> ids;
  };
  std::variant<KeepAll, RemoveOther, RemoveAll, RemoveIds> which;
  // Every markup that stays loses its status, comment, assignee and replies.
  bool resetReview = false;
};

}  // namespace velmo::markup
