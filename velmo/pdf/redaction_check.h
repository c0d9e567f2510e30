// Examining the file a redacted document was saved to for what survived of
// the marked content: text under a redacted box, and marked text still in
// the pages' text. Runs on the engine thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "velmo/pdf/doc_save_state.h"
#include "velmo/pdf/saved_bytes.h"

namespace velmo::pdf {

struct DocumentRecord;
struct EngineDoc;

// The text without any Unicode white space; everything else kept.
std::string compact_text(std::string_view text);

// Non-overlapping occurrences of `needle` in `haystack`, from the start.
std::uint64_t count_occurrences(std::string_view haystack, std::string_view needle);

// Reads the written file and looks through it, a protected one with the
// password it was written with. Failures are recorded in the result's
// `error`, never raised.
FileCheck examine_saved_file(const DocumentRecord& doc, const RedactionCheck& check, const std::filesystem::path& written,
                             const MarkupFileSteps::MarkupTexts& markup_texts = {});

// Undo and redo emptied, the saved position at the start, snapshots no
// longer referenced released.
void clear_doc_history(EngineDoc& doc);

}  // namespace velmo::pdf
