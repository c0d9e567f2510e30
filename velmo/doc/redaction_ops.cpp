/*
 * Carries out the redaction operations on an open document and hands back what undo needs: nothing
 * for applied marks, the earlier state for a state change.
 */
#include "velmo/doc/later_ops.h"

#include "velmo/doc/redact/apply_redactions.h"
#include "velmo/doc/sanitize.h"

namespace velmo::doc {

std::expected<void, std::string> remove_redaction_details(pdf::DocumentRecord& doc) {
  edit::Sanitize options;
  options.metadata = true;
  options.attachments = true;
  options.bookmarks = true;
  // No page is cleaned, so no signature needs keeping.
  return remove_hidden_info(doc, options, {});
}

OpResult apply_redactions_op(EngineDoc& doc, const op::ApplyRedactions& redactions) {
  // Packs the first component into the lowest byte: 255, 128, 0 gives 255 + 128 * 256 = 33023, or
  // 0x0080FF.
  const std::uint32_t colour = redactions.color[0] + redactions.color[1] * 256u + redactions.color[2] * 65536u;
  auto report =
      redact::apply_redactions(doc, redact::ApplyRedactionsInput{colour, redactions.clean, redactions.marks, remove_redaction_details});
  if (!report) return std::unexpected(report.error());
  // Undone through the snapshot the job takes first.
  return pdf::no_op();
}

OpResult set_redaction_state_op(EngineDoc& doc, const op::SetRedactionState& state) {
  // Read before the new state is set, since the returned operation has to carry the old one.
  std::optional<pdf::RedactionState> before = redact::take_redaction_state(doc);
  redact::set_redaction_state(doc, state.state);
  return DocOp{op::SetRedactionState{std::move(before)}};
}

}  // namespace velmo::doc
