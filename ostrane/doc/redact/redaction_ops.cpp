/*
 * Runs the editor's redaction operations on a session and answers each with the operation that
 * undoes it, or with an error text. Applying marks leaves a report and a check in session.save;
 * the check gathers the data of successive applications, and set_redaction_state_op swaps both as
 * a pair.
 */
#include "ostrane/doc/redact/redaction_ops.h"

#include <algorithm>

#include "velmo/doc/later_ops.h"
#include "velmo/doc/redact/apply_redactions.h"
#include "velmo/doc/stamps.h"

namespace ostrane::doc::redact {

namespace vr = velmo::doc::redact;

OpResult add_redact_mark_op(pdf::DocSession& session, const pdf::op::AddRedactMark& mark) {
  auto added = velmo::doc::place_stamp_annot(session, mark.uid, mark.id,
                                             velmo::edit::RedactMark{mark.rects, mark.label}, kSpecKey);
  if (!added) return std::unexpected(added.error());
  return pdf::DocOp{pdf::op::SetAnnotHidden{mark.uid, mark.id, true}};
}

// With "Secret" expected 3 times earlier and once later, the merged count is 1: the smaller count
// is the stricter one, since finding a word more often than expected is a failure.
void merge_redaction_check(pdf::RedactionCheck& into, const pdf::RedactionCheck& later) {
  into.regions.insert(into.regions.end(), later.regions.begin(), later.regions.end());
  for (const velmo::pdf::CheckString& s : later.strings) {
    auto same = std::ranges::find(into.strings, s.text, &velmo::pdf::CheckString::text);
    if (same == into.strings.end()) into.strings.push_back(s);
    else same->expected = std::min(same->expected, s.expected);
  }
  for (const std::string& text : later.marked_texts)
    if (std::ranges::find(into.marked_texts, text) == into.marked_texts.end()) into.marked_texts.push_back(text);
}

OpResult apply_redactions_op(pdf::DocSession& session, const pdf::op::ApplyRedactions& apply) {
  // Copied before the run, because the run puts its own check in the same place.
  std::optional<pdf::RedactionCheck> earlier = session.save.redaction_check;
  vr::ApplyRedactionsInput input;
  // Red goes in the lowest byte, then green, then blue: {255, 128, 0} gives 255 + 32768 + 0 =
  // 33023.
  input.colour = apply.color[0] + apply.color[1] * 256u + apply.color[2] * 65536u;
  input.clean = apply.clean;
  input.clean_step = velmo::doc::remove_redaction_details;
  input.app_name = kAppName;
  auto report = vr::apply_redaction_marks(session, input);
  if (!report) return std::unexpected(report.error());
  // Merged into the earlier check, so that the boxes and words of previous applications are still
  // looked for at the next save.
  if (earlier && session.save.redaction_check) {
    merge_redaction_check(*earlier, *session.save.redaction_check);
    session.save.redaction_check = std::move(earlier);
  }
  session.save.content_rewritten = true;
  session.redacted = false;
  return pdf::no_op();
}

// The values replaced become the returned operation, so running that one swaps them back and
// serves undo and redo alike.
OpResult set_redaction_state_op(pdf::DocSession& session, const pdf::op::SetRedactionState& state) {
  pdf::op::SetRedactionState before{std::exchange(session.save.redaction, state.report),
                                    std::exchange(session.save.redaction_check, state.check)};
  return pdf::DocOp{std::move(before)};
}

}  // namespace ostrane::doc::redact
