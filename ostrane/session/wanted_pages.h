// Which pages each document's views show right now, so the engine can skip a
// render the page no longer needs. The command side writes it (`set_wanted`,
// `close_pdf`); the engine thread reads it before each render.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace ostrane::pdf {

using DocId = std::uint32_t;
using PageUid = std::uint32_t;
using Instant = std::chrono::steady_clock::time_point;

// The pages one view of one document shows, and when that was recorded.
struct Wanted {
  std::set<PageUid> uids;
  Instant recorded;
};

class WantedPages {
 public:
  // Replaces the document's full-render (thumb false) or thumbnail entry.
  void set(DocId doc, bool thumb, const std::vector<PageUid>& uids, Instant now = std::chrono::steady_clock::now());
  // Drops both entries of a closed document.
  void forget(DocId doc);
  // A render stamped before the view's latest record, of a page that record
  // lacks, is no longer wanted. No record, or one made after the request,
  // means the page is rendered.
  bool render_skipped(DocId doc, bool thumb, PageUid uid, Instant stamped) const;

 private:
  mutable std::mutex mutex_;
  std::map<DocId, Wanted> full_;
  std::map<DocId, Wanted> thumbs_;
};

}  // namespace ostrane::pdf
