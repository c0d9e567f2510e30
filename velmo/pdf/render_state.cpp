/*
 * Decides whether a queued render still matters by setting its issue time or sequence number
 * against what was last recorded for its document, with one mutex guarding all three maps.
 */
#include "velmo/pdf/render_state.h"

namespace velmo::pdf {

void RenderState::set_wanted(std::uint32_t doc, bool thumb, const std::vector<std::uint64_t>& pages) {
  std::lock_guard lock(mutex_);
  Wanted wanted{{pages.begin(), pages.end()}, std::chrono::steady_clock::now()};
  (thumb ? thumb_ : main_)[doc] = std::move(wanted);
}

void RenderState::note_detail(std::uint32_t doc, std::uint64_t sequence) {
  std::lock_guard lock(mutex_);
  latest_detail_[doc] = sequence;
}

bool RenderState::superseded(std::uint32_t doc, std::uint64_t page, RenderKind kind, std::uint64_t sequence,
                             Instant issued) const {
  std::lock_guard lock(mutex_);
  if (kind == RenderKind::Detail) {
    auto it = latest_detail_.find(doc);
    // An equal number is kept, so the newest detail render does not skip itself.
    return it != latest_detail_.end() && it->second > sequence;
  }
  const auto& views = kind == RenderKind::Thumb ? thumb_ : main_;
  auto it = views.find(doc);
  if (it == views.end()) return false;
  // Both conditions must hold: a page outside the set is still drawn when its request is as new as
  // the set or newer.
  return it->second.set_at > issued && !it->second.pages.contains(page);
}

void RenderState::forget(std::uint32_t doc) {
  std::lock_guard lock(mutex_);
  main_.erase(doc);
  thumb_.erase(doc);
  latest_detail_.erase(doc);
}

}  // namespace velmo::pdf
