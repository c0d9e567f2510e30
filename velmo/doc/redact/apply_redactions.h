// Applying every redaction mark of a document: the content under the marks
// is removed page by page, in ever blunter modes until reading the result
// back finds no marked text under any box; then the boxes get their labels,
// the marked texts are counted again over the whole document, and the
// report and the check for the next save are kept on the document.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/doc/redact/mark_box.h"
#include "velmo/doc/redact/page_redact.h"
#include "velmo/pdf/doc_op.h"
#include "velmo/pdf/doc_save_state.h"
#include "velmo/pdf/save_result.h"

namespace velmo::pdf {
struct DocumentRecord;
struct EngineDoc;
}

namespace velmo::doc::redact {

inline constexpr const char* kNoRedactionMarks = "there are no redaction marks";
// "<app> couldn't remove the marked content safely on one page, so nothing was
// changed." and the same without "on one page", in the app's own name.
std::string unsafe_on_one_page_text(std::string_view app);
std::string unsafe_text(std::string_view app);
inline constexpr const char* kEncryptedCleanNote =
    "Document details and bookmarks were left as they are: the file is password protected.";
inline constexpr int kMaxRedactionPasses = 6;

// Removes document details, bookmarks and attachments from an unencrypted
// document (the hidden-information remover with those choices).
using CleanStep = std::function<std::expected<void, std::string>(pdf::DocumentRecord&)>;

// Redacts one page in one mode; `redact_page` unless a test stands in for it
// to drive the passes into their limits.
using PageStep = std::function<PageOutcome(pdf::DocumentRecord&, std::uint32_t uid, std::uint32_t colour, RedactMode)>;

struct ApplyRedactionsInput {
  std::uint32_t colour = 0;  // r + g·256 + b·65536
  bool clean = false;
  // The compacted texts of every markup and of those the redaction removes;
  // shared with the history step, never copied.
  std::shared_ptr<const pdf::RedactionInput> markup_texts;
  CleanStep clean_step;  // needed when `clean` is set on an unencrypted document
  std::string_view app_name = "Velmo";  // names the app in the refusals
  PageStep page_step;  // empty: `redact_page`
};

// The drawing app's markups are taken off the pages first.
std::expected<pdf::RedactionReport, std::string> apply_redactions(pdf::EngineDoc& doc,
                                                                   const ApplyRedactionsInput& input);
// The run itself, on a document that holds no markups of the program's own.
std::expected<pdf::RedactionReport, std::string> apply_redaction_marks(pdf::DocumentRecord& doc,
                                                                        const ApplyRedactionsInput& input);

// Takes the document's report and check out, leaving none.
std::optional<pdf::RedactionState> take_redaction_state(pdf::DocumentRecord& doc);
// None clears both; a state replaces both.
void set_redaction_state(pdf::DocumentRecord& doc, std::optional<pdf::RedactionState> state);

// --- The steps, for their tests -------------------------------------------

// A mark as collected: its boxes, label, the page text under it (words
// joined by single spaces) and its page.
struct CollectedMark {
  MarkBoxes rects;
  std::string label;
  std::string text;
  std::uint32_t uid = 0;
};

std::expected<std::vector<CollectedMark>, std::string> collect_marks(pdf::DocumentRecord& doc);

// Every page's compacted text followed by a line break.
std::expected<std::string, std::string> document_text_compact(pdf::DocumentRecord& doc);

// Marked strings with how many unmarked occurrences the text before holds.
std::vector<pdf::CheckString> marked_strings(const std::vector<CollectedMark>& marks, std::string_view text_before,
                                             std::vector<std::string>& texts);
void sort_marked_strings(std::vector<pdf::CheckString>& strings);
// Occurrences beyond those expected in the page text after the redaction
// and the markups that stay (all of them less those removed).
std::uint64_t count_string_traces(const std::vector<pdf::CheckString>& strings, std::string_view text_after,
                                  std::string_view markups_all = {}, std::string_view markups_removed = {});

// The box of largest area, the later of equals; none for no boxes.
std::optional<MarkBox> largest_box(const MarkBoxes& boxes);

// Uids of the pages whose saved copy still holds text under their boxes.
std::expected<std::vector<std::uint32_t>, std::string> pages_with_leftover_text(
    pdf::DocumentRecord& doc, const std::vector<std::pair<std::uint32_t, MarkBoxes>>& regions);

// 0, 2, 5 give "1, 3, 6".
std::string page_numbers_text(const std::vector<std::uint32_t>& indices);

}  // namespace velmo::doc::redact
