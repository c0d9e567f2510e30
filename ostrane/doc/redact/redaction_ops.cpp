#include "ostrane/doc/redact/redaction_ops.h"

#include <algorithm>

#include "ostrane/doc/redact/lent_document.h"
#include "velmo/doc/later_ops.h"
#include "velmo/doc/redact/apply_redactions.h"
#include "velmo/doc/stamps.h"

namespace ostrane::doc::redact {

namespace vr = velmo::doc::redact;

OpResult add_redact_mark_op(pdf::DocSession& session, const pdf::op::AddRedactMark& mark) {
  {
    LentDocument lent(session);
    auto added = velmo::doc::add_stamp_annots(lent.doc(), mark.uid, mark.id,
                                              velmo::edit::RedactMark{mark.rects, mark.label}, kSpecKey);
    if (!added) return std::unexpected(added.error());
  }
  return pdf::DocOp{pdf::op::SetAnnotHidden{mark.uid, mark.id, true}};
}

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
  std::optional<pdf::RedactionCheck> earlier = session.lookups.redaction_check;
  {
    LentDocument lent(session);
    vr::ApplyRedactionsInput input;
    input.colour = apply.color[0] + apply.color[1] * 256u + apply.color[2] * 65536u;
    input.clean = apply.clean;
    input.clean_step = velmo::doc::remove_redaction_details;
    input.app_name = kAppName;
    auto report = vr::apply_redactions(lent.doc(), input);
    if (!report) return std::unexpected(report.error());
  }
  if (earlier && session.lookups.redaction_check) {
    merge_redaction_check(*earlier, *session.lookups.redaction_check);
    session.lookups.redaction_check = std::move(earlier);
  }
  session.text_edited = true;
  session.redacted = false;
  return pdf::no_op();
}

OpResult set_redaction_state_op(pdf::DocSession& session, const pdf::op::SetRedactionState& state) {
  pdf::op::SetRedactionState before{std::exchange(session.redaction, state.report),
                                    std::exchange(session.lookups.redaction_check, state.check)};
  return pdf::DocOp{std::move(before)};
}

}  // namespace ostrane::doc::redact
