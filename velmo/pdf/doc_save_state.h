// What an engine document keeps for its next full save: the pending
// protection change and compression, whether page content was rewritten,
// and the redaction report with the check of the next saved file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velmo/pdf/save_options.h"
#include "velmo/pdf/save_result.h"

namespace velmo::pdf {

// One applied redaction mark: its page, its rectangles (left, bottom, right,
// top in page space) and the label drawn in the box.
struct CheckRegion {
  std::uint32_t page_uid = 0;
  std::vector<std::array<float, 4>> rects;
  std::string label;
};

// A marked text in compact form and how many of its occurrences the
// redacted document may still hold (those no mark covered).
struct CheckString {
  std::string text;
  std::uint64_t expected = 0;
};

// What the redaction left for the next full save to look for in its file.
struct RedactionCheck {
  std::vector<CheckRegion> regions;
  std::vector<CheckString> strings;
  std::vector<std::string> marked_texts;  // distinct, as they were
};

struct DocSaveState {
  SecurityPlan security;
  std::optional<Optimize> optimize;
  bool content_rewritten = false;  // pictures shrunk or text edited: prune on save
  bool removed_info = false;       // since the last save (redaction, hidden information)
  std::optional<RedactionReport> redaction;
  std::optional<RedactionCheck> redaction_check;
};

}  // namespace velmo::pdf
