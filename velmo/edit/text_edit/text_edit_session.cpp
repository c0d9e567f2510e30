/*
 * Writes a layout as JSON and closes the open edit. Closing takes the edit state out of the
 * document, then either pushes one history step that holds the starting snapshot or restores that
 * snapshot at once. The job form adds the history's dirty state and the page entries for the
 * commands.
 */
#include "velmo/edit/text_edit/text_edit_session.h"

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/json_float.h"

namespace velmo::text_edit {

nlohmann::ordered_json layout_json(const TextLayout& layout) {
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (const LayoutLine& line : layout.lines) {
    nlohmann::ordered_json carets = nlohmann::ordered_json::array();
    for (const auto& caret : line.carets) {
      nlohmann::ordered_json c = nlohmann::ordered_json::array();
      for (float v : caret) c.push_back(pdf::json_float(v));
      carets.push_back(std::move(c));
    }
    lines.push_back({{"start", line.start}, {"end", line.end}, {"carets", std::move(carets)}});
  }
  nlohmann::ordered_json rect = nlohmann::ordered_json::array();
  for (float v : layout.rect) rect.push_back(pdf::json_float(v));
  nlohmann::ordered_json out;
  out["uid"] = layout.uid;
  out["text"] = layout.text;
  out["lines"] = std::move(lines);
  out["rect"] = std::move(rect);
  out["font"] = layout.font;
  // Without a substitute the key is still written, with a null value.
  out["substitute"] = layout.substitute ? nlohmann::ordered_json(*layout.substitute) : nlohmann::ordered_json();
  return out;
}

std::expected<bool, std::string> finish_text_edit(pdf::EngineDoc& doc, bool commit) {
  if (!doc.text_edit) return false;
  // The state leaves the document first, so no edit stays open even when the restore below fails.
  pdf::TextEditState edit = std::move(*doc.text_edit);
  doc.text_edit.reset();
  edit.page.reset();
  if (!edit.start_snapshot || !edit.touched) return false;
  const std::size_t snapshot = *edit.start_snapshot;
  if (commit && edit.current_text != edit.start_text) {
    // The page already holds the typed text, so the step pairs a no-op with the snapshot restore:
    // after GRID A became GRID B, undo brings GRID A back.
    pdf::push_doc_history(doc, {kEditTextLabel, pdf::no_op(), pdf::DocOp{pdf::op::RestoreSnapshot{snapshot}}});
    doc.save.content_rewritten = true;
    pdf::history_page_refs(doc);
    return true;
  }
  auto restored = pdf::restore_snapshot(doc, snapshot);
  if (!restored) return std::unexpected(restored.error());
  pdf::history_page_refs(doc);
  return false;
}

std::expected<FinishReply, std::string> finish_text_edit_job(pdf::EngineDoc& doc, bool commit) {
  auto finished = finish_text_edit(doc, commit);
  if (!finished) return std::unexpected(finished.error());
  return FinishReply{*finished, doc.history.dirty(), doc.pages};
}

}  // namespace velmo::text_edit
