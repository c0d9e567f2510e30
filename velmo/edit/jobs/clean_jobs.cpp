/*
 * Cleans a document out in single history steps: sanitizing, flattening and shrinking pictures.
 * Sanitizing and flattening leave the snapshot to apply_op_with_snapshot, while shrinking takes
 * its own, because it learns only afterwards whether there is a step to record. For a flatten with
 * markups, flatten_prepare_job produces the bytes, flatten_source_with_markups appends the
 * session's markups to them, and flatten_job applies the result.
 */
#include "velmo/edit/jobs/clean_jobs.h"

#include <algorithm>
#include <mutex>

#include "velmo/doc/detach_markups.h"
#include "velmo/doc/shrink_images.h"
#include "velmo/doc/strip_stamps.h"
#include "velmo/edit/history_labels.h"
#include "velmo/pdf/history.h"
#include "velmo/save/markup_storage.h"
#include "velmo/pdf/saved_bytes.h"

namespace velmo::edit {
namespace {

namespace op = pdf::op;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace

EditResult sanitize_job(DocLookup found, const Sanitize& options) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  if (auto detached = doc::detach_markup_annots(doc); !detached) return fail(detached.error());
  const std::string label = sanitize_label();
  if (auto done = apply_op_with_snapshot(doc, label, DocOp{op::Sanitize{options}}); !done) return fail(done.error());
  return edit_reply(doc, rev, label, kPagesChanged, {}, {});
}

pdf::EngineResult<FlattenSource> flatten_prepare_job(DocLookup found) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  if (auto detached = doc::detach_markup_annots(doc); !detached) return fail(detached.error());
  auto saved = pdfium::save_document(doc.pdf, doc.handle());
  if (!saved) return fail(saved.error());
  // The stripping works on the bytes just saved, which are moved in and come back as the flatten
  // source.
  auto stripped = doc::strip_named_annots(doc, std::move(*saved), false);
  if (!stripped) return fail(stripped.error());
  return FlattenSource{std::move(*stripped), doc.password};
}

std::expected<std::shared_ptr<const std::string>, std::string> flatten_source_with_markups(
    markup::SessionMap& sessions, std::uint32_t doc, FlattenSource source, markup::Units units) {
  // Held until the function returns, since the session pointer leads into the shared map and is
  // read again while the update is built.
  std::lock_guard lock(sessions.lock);
  markup::DocSession* session = markup::find_session(sessions, doc);
  if (!session) return fail(std::string(markup::closed_text));
  const auto& markups = session->store.markups;
  // Markups of kind other do not count as something to write. A store with only those, or with
  // none, gives a null pointer, which is a success and not an error.
  if (std::ranges::none_of(markups, [](const markup::Markup& m) { return m.kind != markup::MarkupKind::other; }))
    return nullptr;
  // This is a view into source.bytes, so the string may be moved only after build_saved_bytes has
  // returned.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(source.bytes.data()),
                                            source.bytes.size());
  auto saved = pdf::build_saved_bytes(*session, bytes, source.password, std::nullopt, units, pdf::markup_file_steps());
  if (!saved) return fail(saved.error());
  std::string out = std::move(source.bytes);
  // An empty update hands the source back unchanged; otherwise it is appended, after a newline if
  // one is asked for.
  if (!saved->update.empty()) {
    if (saved->separator) out.push_back('\n');
    out.append(reinterpret_cast<const char*>(saved->update.data()), saved->update.size());
  }
  return std::make_shared<const std::string>(std::move(out));
}

EditResult flatten_job(DocLookup found, std::shared_ptr<const std::string> source) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  const std::string label = flatten_label();
  if (auto done = apply_op_with_snapshot(doc, label, DocOp{op::Flatten{std::move(source)}}); !done)
    return fail(done.error());
  return edit_reply(doc, rev, label, kPagesChanged, {}, {});
}

EditResult shrink_images_job(DocLookup found, const Shrink& shrink) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  if (auto detached = doc::detach_markup_annots(doc); !detached) return fail(detached.error());
  auto snapshot = pdf::take_snapshot(doc);
  if (!snapshot) return fail(snapshot.error());
  // Copied before any picture changes, so that a rollback has the old page list to go with the
  // snapshot.
  std::vector<pdf::PageEntry> pages_before = doc.pages;
  auto count = doc::shrink_document_images(doc, shrink.dpi, shrink.quality);
  // The shrink can fail partway through, so the document is rolled back first, and the caller gets
  // the shrink's own error.
  if (!count) {
    (void)pdf::roll_back_failed_step(doc, *snapshot, std::move(pages_before));
    // Called on each way out once the snapshot has been taken; a new return below that point needs
    // it too.
    pdf::history_page_refs(doc);
    return fail(count.error());
  }
  if (*count == 0) {
    pdf::history_page_refs(doc);
    return fail(doc::kNoPicturesAbove);
  }
  const std::string label = shrink_images_label();
  // The entry holds both directions: redo shrinks again with the same dpi and quality, undo
  // restores the snapshot.
  pdf::push_doc_history(doc, pdf::DocHistoryEntry{label, DocOp{op::ShrinkImages{shrink.dpi, shrink.quality}},
                                                  DocOp{op::RestoreSnapshot{*snapshot}}});
  pdf::history_page_refs(doc);
  return edit_reply(doc, rev, label, kContentOnly, {}, {});
}

}  // namespace velmo::edit
