// The page-text commands, as the dispatcher calls them: each sends one job to
// the engine thread and waits for its answer (see commands.h).
#pragma once

#include <array>
#include <string>

#include "velmo/pdf/commands.h"
#include "velmo/pdf/page_text.h"

namespace velmo::pdf {

// page_text {doc, page}: the page's plain text.
CommandResult page_text(EngineHandle& engine, DocId doc, std::uint64_t page);

// text_in {doc, page, rect}: the text inside a view rectangle [x, y, w, h].
CommandResult text_in(EngineHandle& engine, DocId doc, std::uint64_t page, const std::array<float, 4>& rect);

// word_count {doc}: the number of words in the document.
CommandResult word_count(EngineHandle& engine, DocId doc);

// page_links {doc, page}: [{rect, page, uri}].
CommandResult page_links(EngineHandle& engine, DocId doc, std::uint64_t page);

// search {doc, query, from, count, matchCase, wholeWord}: {hits, next, total}.
CommandResult search(EngineHandle& engine, DocId doc, SearchQuery query);
// The same answer as its JSON text, written straight from the hits: a common
// word has thousands, and their tree cost more than the search.
std::expected<std::string, std::string> search_text(EngineHandle& engine, DocId doc, SearchQuery query);

// export_text {doc, dest}: null once the whole text is written to dest.
CommandResult export_text(EngineHandle& engine, const FileWriter& files, DocId doc, const std::string& dest);

nlohmann::ordered_json page_link_json(const PageLink& link);
nlohmann::ordered_json search_run_json(const SearchRun& run);
// `write_json(search_run_json(run))`, without the tree.
std::string search_run_text(const SearchRun& run);

}  // namespace velmo::pdf
