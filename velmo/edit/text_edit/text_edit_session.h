// The open text edit of a document: the layout the page shows while the user
// types, and how an edit ends: kept as one undoable "Edit text" step, or put
// back exactly as it was.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/pdf/page_entry.h"

namespace velmo::pdf {
struct EngineDoc;
}

namespace velmo::text_edit {

inline constexpr const char* kEditTextLabel = "Edit text";
inline constexpr const char* kNoTextEdit = "no text is being edited";
inline constexpr const char* kTextChanged = "That text has changed. Click it again.";

// One laid-out line: code-point positions [start, end) in the text, and one
// caret segment [x_top, y_top, x_bottom, y_bottom] in view space before each
// character and after the last.
struct LayoutLine {
  std::uint32_t start = 0, end = 0;
  std::vector<std::array<float, 4>> carets;
};

struct TextLayout {
  std::uint32_t uid = 0;
  std::string text;  // paragraphs end at U+000A; a wrapped line is followed by a space
  std::vector<LayoutLine> lines;
  std::array<float, 4> rect{};  // view space [x, y, w, h]
  std::string font;             // without its subset tag
  std::optional<std::string> substitute;
};

nlohmann::ordered_json layout_json(const TextLayout& layout);

// What the begin and update jobs answer.
struct LayoutReply {
  TextLayout layout;
  std::vector<pdf::PageEntry> pages;
  bool settled_step = false;  // an earlier edit was kept as a step on the way
};

// What the end and settle jobs answer.
struct FinishReply {
  bool changed = false;  // an "Edit text" step was pushed
  bool dirty = false;    // the document history stands away from its saved position
  std::vector<pdf::PageEntry> pages;
};

// Ends the document's open edit, if any; true when a history step was pushed.
// A commit whose text is back where it began, and a cancel, restore the
// snapshot taken by the first update, so no trace is left.
std::expected<bool, std::string> finish_text_edit(pdf::EngineDoc& doc, bool commit);

// The engine job other document commands run first: commits an open edit.
std::expected<FinishReply, std::string> finish_text_edit_job(pdf::EngineDoc& doc, bool commit = true);

}  // namespace velmo::text_edit
