// The comparison commands as the dispatcher calls them: each sends its
// request to the engine thread and waits for the answer.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "velmo/pdf/engine.h"

namespace velmo::compare {

using pdf::Bytes;
using pdf::DocId;

// The comparison algorithms, for the engine's comparison requests.
pdf::CompareFunctions compare_functions();

// render_overlay: a render result of the region's size (clamped to the largest
// render side), or the error text.
std::expected<Bytes, std::string> render_overlay(pdf::EngineHandle& engine, DocId doc, std::uint64_t page,
                                                 DocId prev_doc, std::uint64_t prev_page, const pdf::Region& region);

// compare_changes: the JSON text of the changed regions.
std::expected<std::string, std::string> compare_changes(pdf::EngineHandle& engine, DocId doc, std::uint64_t page,
                                                        DocId prev_doc, std::uint64_t prev_page);

// compare_text: the JSON text of the word comparison of prev_doc (before)
// with doc (now).
std::expected<std::string, std::string> compare_text(pdf::EngineHandle& engine, DocId doc, DocId prev_doc);

}  // namespace velmo::compare
