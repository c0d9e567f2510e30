/*
 * Applies document operations to a session: apply_doc_op picks the handler by the type held in the
 * operation, and a handler returns an error text or an operation that stands for the inverse.
 * Attaching, detaching, save settings, snapshots and batches build a real inverse here;
 * flattening, drawing marks and rewriting the file return pdf::no_op() instead. Outline, labels,
 * details and fields share one path: a function writes new bytes and reload_rewritten loads them
 * into the session. apply_doc_op keeps the finished part of a failed batch, apply_doc_op_whole
 * takes it back.
 */
#include "ostrane/doc/doc_operations.h"

#include <algorithm>
#include <span>
#include <type_traits>
#include <utility>

#include "ostrane/doc/added_fields.h"
#include "ostrane/doc/annot_operations.h"
#include "ostrane/doc/attachment_ops.h"
#include "ostrane/doc/doc_details.h"
#include "ostrane/doc/field_operations.h"
#include "ostrane/doc/flattening.h"
#include "ostrane/doc/hidden_info.h"
#include "ostrane/doc/marks.h"
#include "ostrane/doc/optimize_preview.h"
#include "ostrane/doc/outline.h"
#include "ostrane/doc/page_labels.h"
#include "ostrane/doc/recognised_text.h"
#include "ostrane/doc/redact/redaction_ops.h"
#include "ostrane/session/doc_snapshots.h"
#include "ostrane/session/page_helpers.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace ostrane::doc {

namespace pdfium = velmo::pdfium;
namespace op = pdf::op;

namespace {

enum class OnFailure { keep_applied, roll_back };

// A batch stops at its first failing member. The members before it stay
// applied, or are taken back with their inverses, last first.
OpResult apply_batch(pdf::DocSession& session, const op::Batch& batch, OnFailure on_failure) {
  op::Batch inverse;
  inverse.ops.reserve(batch.ops.size());
  const auto fail = [&](std::string error) -> OpResult {
    if (on_failure == OnFailure::roll_back) {
      // If C fails after A and B, the inverse of B runs first and then that of A. Their results
      // are ignored, so the caller gets the error of the member that failed.
      for (auto back = inverse.ops.rbegin(); back != inverse.ops.rend(); ++back) (void)apply_doc_op(session, *back);
    }
    return std::unexpected(std::move(error));
  };
  const std::span<const DocOp> members(batch.ops);
  for (std::size_t i = 0; i < members.size();) {
    // Neighbouring annotation operations are applied together as one run, which may cover several
    // members. A length of 0 means that the member at i starts no run and takes the single path
    // below.
    if (const std::size_t run = annot_run_length(members.subspan(i))) {
      if (auto applied = apply_annot_run(session, members.subspan(i, run), inverse.ops); !applied)
        return fail(applied.error());
      i += run;
      continue;
    }
    const DocOp& member = members[i++];
    // A nested batch has to roll itself back: when it fails it returns an error and no inverse, so
    // this level could not undo the part of it that was applied.
    auto undone = on_failure == OnFailure::roll_back ? apply_doc_op_whole(session, member)
                                                     : apply_doc_op(session, member);
    if (!undone) return fail(undone.error());
    inverse.ops.push_back(std::move(*undone));
  }
  // Inverses are collected in order of application: members A, B, C give a, b, c. The returned
  // batch holds c, b, a, so applying it from the front undoes the last change first.
  std::reverse(inverse.ops.begin(), inverse.ops.end());
  return DocOp{std::move(inverse)};
}

OpResult restore_snapshot_op(pdf::DocSession& session, const op::RestoreSnapshot& restore) {
  auto before = pdf::restore_snapshot(session, restore.index);
  if (!before) return std::unexpected(before.error());
  // The index that restore_snapshot returns goes into the inverse, so undoing a restore is itself
  // a restore.
  return DocOp{op::RestoreSnapshot{*before}};
}

OpResult flatten_op(pdf::DocSession& session) {
  if (auto done = flatten_page_annots(session); !done) return std::unexpected(done.error());
  touch_all_pages(session);
  return pdf::no_op();
}

}  // namespace

// The inverse carries the name without the bytes; detach_file reads them from the document when it
// runs.
OpResult attach_file(pdf::DocSession& session, const op::Attach& attach) {
  if (auto added = attach_bytes(session.pdf, session.handle(), attach.name, attach.bytes); !added)
    return std::unexpected(added.error());
  return DocOp{op::Detach{attach.name}};
}

namespace {

std::string attachment_name(const pdfium::Pdfium& pdf, FPDF_ATTACHMENT attachment) {
  return pdfium::get_text([&](FPDF_WCHAR* buffer, unsigned long length) {
    return pdf->FPDFAttachment_GetName(attachment, buffer, length);
  });
}

// Index of the first attachment called `name`, or -1.
int find_attachment(const pdf::DocSession& session, const std::string& name) {
  const auto& pdf = session.pdf;
  const int count = pdf->FPDFDoc_GetAttachmentCount(session.handle());
  for (int i = 0; i < count; ++i) {
    FPDF_ATTACHMENT attachment = pdf->FPDFDoc_GetAttachment(session.handle(), i);
    // The comparison is exact, so case counts, and an attachment that PDFium cannot hand out is
    // passed over. With two files of one name the lower index wins.
    if (attachment && attachment_name(pdf, attachment) == name) return i;
  }
  return -1;
}

}  // namespace

// The order matters: the contents are read in full before the deletion, because the inverse needs
// them, and a read that fails leaves the attachment in place.
OpResult detach_file(pdf::DocSession& session, const op::Detach& detach) {
  const auto& pdf = session.pdf;
  const int index = find_attachment(session, detach.name);
  if (index < 0) return std::unexpected(std::string(kAttachmentNotFound));
  FPDF_ATTACHMENT attachment = pdf->FPDFDoc_GetAttachment(session.handle(), index);
  unsigned long length = 0;
  // The first call has no buffer and asks just for the length; the second fills a buffer of that
  // size. For an empty file the second call is skipped and the inverse carries an empty string.
  if (!pdf->FPDFAttachment_GetFile(attachment, nullptr, 0, &length))
    return std::unexpected(pdfium::last_error_text(pdf));
  std::string bytes(length, '\0');
  if (length > 0 && !pdf->FPDFAttachment_GetFile(attachment, bytes.data(), length, &length))
    return std::unexpected(pdfium::last_error_text(pdf));
  bytes.resize(length);
  if (!pdf->FPDFDoc_DeleteAttachment(session.handle(), index))
    return std::unexpected(std::string(kCouldNotRemoveAttachment));
  return DocOp{op::Attach{detach.name, std::move(bytes)}};
}

namespace {

// An error from the rewrite passes straight through before the session is given new bytes. On
// success the bytes are moved into the reload, and the result is no way back: the former contents
// are not kept here.
OpResult reload_rewritten(pdf::DocSession& session, std::expected<std::string, std::string> bytes) {
  if (!bytes) return std::unexpected(bytes.error());
  if (auto reloaded = reload_document_bytes(session, std::move(*bytes)); !reloaded)
    return std::unexpected(reloaded.error());
  return pdf::no_op();
}

}  // namespace

OpResult set_outline(pdf::DocSession& session, const op::SetOutline& outline) {
  return reload_rewritten(session, outline_written(session.pdf, session.handle(), session.encrypted, outline.items));
}

OpResult set_page_labels(pdf::DocSession& session, const op::SetLabels& labels) {
  return reload_rewritten(session,
                          page_labels_written(session.pdf, session.handle(), session.encrypted, labels.ranges));
}

OpResult set_doc_info(pdf::DocSession& session, const op::SetInfo& details) {
  return reload_rewritten(session, details_written(session.pdf, session.handle(), session.encrypted, details.info));
}

OpResult shrink_images_op(pdf::DocSession& session, const op::ShrinkImages& shrink) {
  if (auto shrunk = shrink_doc_images(session, shrink.dpi, shrink.quality); !shrunk)
    return std::unexpected(shrunk.error());
  return pdf::no_op();
}

OpResult add_marks(pdf::DocSession& session, const op::AddMarks& marks) {
  if (auto drawn = draw_marks(session, marks.marks); !drawn) return std::unexpected(drawn.error());
  return pdf::no_op();
}

OpResult add_fields(pdf::DocSession& session, const op::AddFields& fields) {
  // Nothing to add means no rewrite and no reload. An encrypted document still goes on to
  // fields_written, even with an empty list, so that the encryption is dealt with there.
  if (fields.fields.empty() && !session.encrypted) return pdf::no_op();
  return reload_rewritten(session, fields_written(session.pdf, session.handle(), session.encrypted, session.pages,
                                                  fields.fields));
}

// SetSecurity and SetOptimize change just the settings in session.save: std::exchange stores the
// new value and yields the old one for the inverse. With plan A in place, setting B returns an
// operation that sets A again.
OpResult apply_doc_op(pdf::DocSession& session, const DocOp& operation) {
  return std::visit(
      [&](const auto& value) -> OpResult {
        using T = std::decay_t<decltype(value)>;
        // Just the branch for the held type is compiled, so each handler can take its own
        // operation type. The last branch treats what is left as a batch; a new kind without its
        // own branch fails to compile there unless it converts to op::Batch.
        if constexpr (std::is_same_v<T, op::Rotate>) return rotate_pages(session, value);
        else if constexpr (std::is_same_v<T, op::Reorder>) return reorder_pages(session, value);
        else if constexpr (std::is_same_v<T, op::RemovePages>) return remove_pages(session, value);
        else if constexpr (std::is_same_v<T, op::RestorePages>) return restore_pages(session, value);
        else if constexpr (std::is_same_v<T, op::AddAnnot>) return add_annot(session, value);
        else if constexpr (std::is_same_v<T, op::SetAnnotHidden>) return set_annot_hidden(session, value);
        else if constexpr (std::is_same_v<T, op::UpdateAnnot>) return update_annot(session, value);
        else if constexpr (std::is_same_v<T, op::SetField>) return set_field(session, value);
        else if constexpr (std::is_same_v<T, op::SetSecurity>)
          return DocOp{op::SetSecurity{std::exchange(session.save.security, value.plan)}};
        else if constexpr (std::is_same_v<T, op::SetOptimize>)
          return DocOp{op::SetOptimize{std::exchange(session.save.optimize, value.optimize)}};
        else if constexpr (std::is_same_v<T, op::Flatten>) return flatten_op(session);
        else if constexpr (std::is_same_v<T, op::RestoreSnapshot>) return restore_snapshot_op(session, value);
        else if constexpr (std::is_same_v<T, op::Crop>) return crop_pages(session, value);
        else if constexpr (std::is_same_v<T, op::Attach>) return attach_file(session, value);
        else if constexpr (std::is_same_v<T, op::Detach>) return detach_file(session, value);
        else if constexpr (std::is_same_v<T, op::SetOutline>) return set_outline(session, value);
        else if constexpr (std::is_same_v<T, op::SetLabels>) return set_page_labels(session, value);
        else if constexpr (std::is_same_v<T, op::SetInfo>) return set_doc_info(session, value);
        else if constexpr (std::is_same_v<T, op::AddRedactMark>) return redact::add_redact_mark_op(session, value);
        else if constexpr (std::is_same_v<T, op::ApplyRedactions>) return redact::apply_redactions_op(session, value);
        else if constexpr (std::is_same_v<T, op::SetRedactionState>) return redact::set_redaction_state_op(session, value);
        else if constexpr (std::is_same_v<T, op::Sanitize>) {
          if (auto removed = remove_hidden_info(session, value.options); !removed)
            return std::unexpected(removed.error());
          return pdf::no_op();
        }
        else if constexpr (std::is_same_v<T, op::ShrinkImages>) return shrink_images_op(session, value);
        else if constexpr (std::is_same_v<T, op::AddMarks>) return add_marks(session, value);
        else if constexpr (std::is_same_v<T, op::AddFields>) return add_fields(session, value);
        else if constexpr (std::is_same_v<T, op::AddOcrText>) return add_ocr_text(session, value);
        else if constexpr (std::is_same_v<T, op::ScanText>) return add_scan_text(session, value);
        else return apply_batch(session, value, OnFailure::keep_applied);
      },
      operation.kind);
}

// Differs from apply_doc_op for a batch alone. apply_batch calls back here for single members when
// it rolls back, which carries the same rule into nested batches.
OpResult apply_doc_op_whole(pdf::DocSession& session, const DocOp& operation) {
  if (const auto* batch = std::get_if<op::Batch>(&operation.kind))
    return apply_batch(session, *batch, OnFailure::roll_back);
  return apply_doc_op(session, operation);
}

}  // namespace ostrane::doc
