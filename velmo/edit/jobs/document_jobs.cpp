/*
 * Carries out edits that concern the document as a whole, and refuses those that would change
 * nothing or name a page that is gone. These checks come before the document is touched. Every job
 * but upright_job then ends in record, which detaches the markup annotations, applies the
 * operation and builds the reply. upright_job does these steps itself, because its reply has to
 * report changed pages and list the ones it turned. The security and compression jobs compare the
 * request with the settings pending in doc.save.
 */
#include "velmo/edit/jobs/document_jobs.h"

#include <algorithm>

#include "velmo/doc/detach_markups.h"
#include "velmo/doc/pages.h"
#include "velmo/edit/history_labels.h"

namespace velmo::edit {
namespace {

namespace op = pdf::op;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

bool has_page(const EngineDoc& doc, std::uint32_t uid) {
  return std::ranges::any_of(doc.pages, [uid](const pdf::PageEntry& page) { return page.uid == uid; });
}

// Detaches the markups, records `operation` by history or by snapshot and
// answers a reply that leaves the markups where they are.
enum class Path { history, snapshot };
// Callers finish their own checks before coming here, so a refused edit leaves the markup
// annotations attached. They also pass in the revision as it was before the change.
EditResult record(EngineDoc& doc, std::uint32_t rev, const std::string& label, DocOp operation, Path path) {
  if (auto detached = doc::detach_markup_annots(doc); !detached) return fail(detached.error());
  auto done = path == Path::history ? apply_op_with_history(doc, label, std::move(operation))
                                    : apply_op_with_snapshot(doc, label, std::move(operation));
  if (!done) return fail(done.error());
  return edit_reply(doc, rev, label, kContentOnly, {}, {});
}


// Compares all seven fields. A field missing here would make a change to it alone look like a
// repeat, and the edit would be refused.
bool same_security(const pdf::Security& a, const pdf::Security& b) {
  return a.userPassword == b.userPassword && a.ownerPassword == b.ownerPassword && a.allowPrint == b.allowPrint &&
         a.allowCopy == b.allowCopy && a.allowEdit == b.allowEdit && a.allowComments == b.allowComments &&
         a.allowForms == b.allowForms;
}

// Why the plan changes nothing, or none when it is a change.
std::optional<std::string> security_refusal(const EngineDoc& doc, const pdf::SecurityPlan& wanted) {
  using Kind = pdf::SecurityPlan::Kind;
  // The request is measured against the pending plan, which may already differ from how the file
  // on disk is protected.
  const pdf::SecurityPlan& pending = doc.save.security;
  if (pending.kind == wanted.kind) {
    // Two plans of the same kind are a repeat, except for two set plans that differ in some field:
    // turning only allowCopy from false to true is a change.
    if (wanted.kind != Kind::set || same_security(pending.value, wanted.value)) return std::string(kAlreadySaved);
    return std::nullopt;
  }
  // Removal is refused only when no other plan is pending and the file is not encrypted. If a set
  // plan is pending on a plain file, remove is accepted and replaces it.
  if (pending.kind == Kind::keep && wanted.kind == Kind::remove && !doc.encrypted)
    return std::string(kNoPasswordToRemove);
  return std::nullopt;
}

}  // namespace

pdf::SecurityPlan save_plan(const SecurityPlan& plan) {
  if (std::holds_alternative<KeepSecurity>(plan)) return {pdf::SecurityPlan::Kind::keep, {}};
  if (std::holds_alternative<RemoveSecurity>(plan)) return {pdf::SecurityPlan::Kind::remove, {}};
  // std::get throws when the variant holds another type, so a new alternative of SecurityPlan
  // needs its own test above.
  const Security& s = std::get<Security>(plan);
  // The fields are filled by position, so their order has to match pdf::Security.
  return {pdf::SecurityPlan::Kind::set,
          pdf::Security{s.user_password, s.owner_password, s.allow_print, s.allow_copy, s.allow_edit,
                        s.allow_comments, s.allow_forms}};
}

EditResult upright_job(DocLookup found) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  std::vector<std::uint32_t> landscape;
  // Only pages wider than high are taken: 2592 by 1728 is, while a square of 1000 by 1000 stays as
  // it is.
  for (const pdf::PageEntry& page : doc.pages)
    if (page.w > page.h) landscape.push_back(page.uid);
  if (landscape.empty()) return fail(kNoLandscapePages);
  if (auto detached = doc::detach_markup_annots(doc); !detached) return fail(detached.error());
  const std::string label = upright_label(landscape.size());
  // The list is copied into the operation, as the reply below still needs it. One quarter turn
  // takes a page from rotation 0 to 90.
  if (auto done = apply_op_with_history(doc, label, DocOp{op::Rotate{landscape, 1}}); !done)
    return fail(done.error());
  return edit_reply(doc, rev, label, kPagesChanged, {landscape.begin(), landscape.end()}, {});
}

EditResult set_security_job(DocLookup found, const SecurityPlan& plan) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  pdf::SecurityPlan wanted = save_plan(plan);
  if (auto refused = security_refusal(doc, wanted)) return fail(std::move(*refused));
  return record(doc, rev, security_label(plan), DocOp{op::SetSecurity{std::move(wanted)}}, Path::history);
}

EditResult set_optimize_job(DocLookup found, const std::optional<Optimize>& optimize) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  // This is a reference into the document, so it is read only before record applies the new
  // setting.
  const std::optional<pdf::Optimize>& current = doc.save.optimize;
  if (!optimize && !current) return fail(kNotCompressing);
  // Asking for the same linearize value again is a repeat; going from false to true is a change
  // and passes.
  if (optimize && current && optimize->linearize == current->linearize) return fail(kAlreadyCompressing);
  std::optional<pdf::Optimize> wanted;
  // When no compression is asked for, wanted stays empty, and that is what switches it off.
  if (optimize) wanted = pdf::Optimize{optimize->linearize};
  return record(doc, rev, optimize_label(optimize), DocOp{op::SetCompress{wanted}}, Path::history);
}

EditResult attach_job(DocLookup found, const std::string& name, const std::string& bytes) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  // Copied by range, so zero bytes in a binary file are kept.
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  return record(doc, rev, attach_label(name), DocOp{op::Attach{name, std::move(data)}}, Path::history);
}

EditResult detach_job(DocLookup found, const std::string& name) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  // The revision is passed by value, so it is read before record changes anything.
  return record(doc, doc.revision, detach_label(name), DocOp{op::Detach{name}}, Path::history);
}

EditResult add_ocr_text_job(DocLookup found, const std::vector<OcrPage>& pages) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  // All pages are checked before any text is added, so one missing page refuses the whole request.
  for (const OcrPage& page : pages)
    if (!has_page(doc, page.uid)) return fail(kOcrPageGone);
  return record(doc, rev, recognise_text_label(pages.size()), DocOp{op::AddOcrText{pages}}, Path::snapshot);
}

EditResult scan_text_job(DocLookup found, const ScanText& scan) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  // The page can disappear between the scan and this job, so its uid is looked up again here.
  if (!has_page(doc, scan.uid)) return fail(kScanPageGone);
  return record(doc, rev, scan_text_label(), DocOp{op::ScanText{scan}}, Path::snapshot);
}

}  // namespace velmo::edit
