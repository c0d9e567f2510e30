/*
 * Keeps, under one mutex, the last recorded page set per document and view, so set and forget can
 * run while another thread asks render_skipped.
 */
#include "ostrane/session/wanted_pages.h"

namespace ostrane::pdf {

void WantedPages::set(DocId doc, bool thumb, const std::vector<PageUid>& uids, Instant now) {
  std::lock_guard lock(mutex_);
  (thumb ? thumbs_ : full_)[doc] = Wanted{std::set<PageUid>(uids.begin(), uids.end()), now};
}

void WantedPages::forget(DocId doc) {
  std::lock_guard lock(mutex_);
  full_.erase(doc);
  thumbs_.erase(doc);
}

bool WantedPages::render_skipped(DocId doc, bool thumb, PageUid uid, Instant stamped) const {
  std::lock_guard lock(mutex_);
  const auto& map = thumb ? thumbs_ : full_;
  auto it = map.find(doc);
  // An equal stamp still renders: skipping needs a strictly newer record.
  if (it == map.end() || it->second.recorded <= stamped) return false;
  return !it->second.uids.contains(uid);
}

}  // namespace ostrane::pdf
