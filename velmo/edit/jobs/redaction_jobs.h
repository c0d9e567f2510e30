// The jobs that mark areas for redaction, take marks off and apply them.
// Marks are the app's redact stamps (hidden, never deleted, when taken off);
// applying runs in two stages with the command side between them, which
// finds the markups lying under the marks.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velmo/doc/redact/redaction_marks.h"
#include "velmo/edit_records/edit.h"
#include "velmo/edit/jobs/job_frame.h"

namespace velmo::edit {

inline constexpr const char* kNoRedactionMarks = "There are no redaction marks.";
inline constexpr const char* kMarkGone = "That mark isn't on the page any more.";
inline constexpr const char* kNothingFoundToRedact =
    "Nothing was found to redact. Try other words, another expression or other patterns.";

// Marks the rectangles the user drew, all in one step.
EditResult add_redactions_job(DocLookup found, const std::vector<RedactItem>& items);

// Searches every page for the words, the expression and the patterns and
// marks each place found, all in one step. `label` is already checked.
EditResult find_and_redact_job(DocLookup found, const RedactFind& find, const std::optional<std::string>& label);

// Takes one mark off (hides it).
EditResult unmark_job(DocLookup found, std::uint32_t uid, const std::string& id);

// Takes every mark off in one step.
EditResult remove_redactions_job(DocLookup found);

// First stage of applying: the markups taken off the pages, then every mark.
pdf::EngineResult<std::vector<doc::redact::RedactionMark>> list_marks_for_apply_job(DocLookup found);

// Second stage: removes what lies under the marks. `texts` are the markups'
// texts (all, and those the redaction removes).
EditResult apply_redactions_job(DocLookup found, std::shared_ptr<const pdf::RedactionInput> texts, Colour color,
                                bool clean);

// The annotation name of a listed mark: its NM, or for a "#index" id a fresh
// name given to the nameless mark at that index.
std::expected<std::string, std::string> redaction_mark_name(EngineDoc& doc, std::uint32_t uid,
                                                            const std::string& id);

}  // namespace velmo::edit
