// The word count, served a few pages a turn: each turn counts the next pages
// and, while pages are left, goes back to the end of the background lane
// carrying its running total and its reply slot. A render or any other
// request queued meanwhile is served between two turns instead of waiting for
// the whole document.
//
// Every turn reads the document as it is then. When a request that may change
// the document was served between two turns, the count starts over from the
// first page, so its answer is always the count of one version of the
// document; a document closed between turns answers "document is closed".
#include <algorithm>

#include "ostrane/pdf/engine/serve.h"
#include "ostrane/text/word_count.h"

namespace ostrane::pdf {

namespace {

// The progress a turn continues from: fresh for the first turn and after a
// change, else the one the request carries.
WordCountProgress progress_for_turn(const std::optional<WordCountProgress>& carried, const DocSession& session) {
  if (carried && carried->changes == session.changes) return *carried;
  return WordCountProgress{0, 0, session.changes};
}

}  // namespace

void serve(Engine& engine, request::WordCount& r) {
  auto found = find_doc(engine, r.doc);
  if (!found) {
    velmo::pdf::send_reply(r.reply, std::unexpected(found.error()));
    return;
  }
  const DocSession& session = **found;
  WordCountProgress progress = progress_for_turn(r.progress, session);
  const int pages = text::doc_page_count(session.pdf, session.handle());
  const int first = static_cast<int>(progress.next_page);
  const int end = first + std::min(kWordCountPagesPerTurn, pages - first);
  auto counted = text::count_page_range_words(session.pdf, session.handle(), first, end);
  if (!counted) {
    velmo::pdf::send_reply(r.reply, std::unexpected(counted.error()));
    return;
  }
  progress.words += *counted;
  progress.next_page = static_cast<std::uint32_t>(end);
  if (end >= pages) {
    velmo::pdf::send_reply(r.reply, progress.words);
    return;
  }
  r.progress = progress;
  engine.next_turns.emplace_back(std::move(r));
}

}  // namespace ostrane::pdf
