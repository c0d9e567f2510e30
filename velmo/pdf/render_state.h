// What the viewer currently shows, shared by the command side and the engine
// thread, and the rule that drops renders which became useless while queued.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "velmo/pdf/region.h"

namespace velmo::pdf {

using Instant = std::chrono::steady_clock::time_point;

struct Wanted {
  std::unordered_set<std::uint64_t> pages;
  Instant set_at;
};

class RenderState {
 public:
  // Replaces the document's wanted pages of the main view or of the thumbnails.
  void set_wanted(std::uint32_t doc, bool thumb, const std::vector<std::uint64_t>& pages);
  // Records the sequence number of the newest detail render of a document.
  void note_detail(std::uint32_t doc, std::uint64_t sequence);
  // The skip rule: true when a queued render is no longer worth doing.
  bool superseded(std::uint32_t doc, std::uint64_t page, RenderKind kind, std::uint64_t sequence,
                  Instant issued) const;
  // Drops all bookkeeping of a closed document.
  void forget(std::uint32_t doc);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, Wanted> main_;
  std::unordered_map<std::uint32_t, Wanted> thumb_;
  std::unordered_map<std::uint32_t, std::uint64_t> latest_detail_;
};

}  // namespace velmo::pdf
