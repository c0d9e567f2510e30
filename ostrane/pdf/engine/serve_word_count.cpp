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
#include "ostrane/pdf/engine/serve.h"
#include "ostrane/text/word_count.h"

namespace ostrane::pdf {

void serve(Engine& engine, request::WordCount& r) {
  serve_in_turns(
      engine, r, kWordCountPagesPerTurn,
      [](const DocSession& session) {
        return static_cast<std::size_t>(text::doc_page_count(session.pdf, session.handle()));
      },
      [](const DocSession& session, std::size_t first, std::size_t end,
         WordCountProgress& progress) -> std::expected<void, std::string> {
        auto counted = text::count_page_range_words(session.pdf, session.handle(), static_cast<int>(first),
                                                    static_cast<int>(end));
        if (!counted) return std::unexpected(counted.error());
        progress.words += *counted;
        return {};
      },
      [](const WordCountProgress& progress) { return progress.words; });
}

}  // namespace ostrane::pdf
