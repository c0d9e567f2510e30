/*
 * Runs the engine's part of a save in two jobs around the writing of the file. `fetch_doc_bytes`
 * gathers the document's bytes and the options for writing them; once the file exists,
 * `verify_redaction` records it as saved, examines it if a redaction check is pending, and clears
 * the flags of that save. Both share the document's `save` state, so the second must follow a
 * successful write.
 */
#include "velmo/save/engine_save_jobs.h"

#include <algorithm>

#include "velmo/doc/strip_stamps.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/redaction_check.h"

namespace velmo::pdf {

namespace {

std::vector<std::uint8_t> as_bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// True guarantees that `markup_lists` is set, which `without_markup_annots` relies on when it
// dereferences it.
bool has_markup_annots(const EngineDoc& doc) {
  if (!doc.markup_lists) return false;
  return std::any_of(doc.markup_lists->begin(), doc.markup_lists->end(),
                     [](const auto& list) { return !list.empty(); });
}

// The saved bytes without the app's own markup annotations: the markup
// writer writes every markup anew after them. Annotation order survives a
// save, so the indexes the markup load reported still name them.
std::expected<std::string, std::string> without_markup_annots(const EngineDoc& doc, std::string saved) {
  // The removal works on a second document loaded from the saved bytes, so the open one keeps its
  // annotations.
  auto copy = pdfium::load_document(doc.pdf, std::move(saved), doc.password);
  if (!copy) return std::unexpected(copy.error().text);
  const auto& lists = *doc.markup_lists;
  for (std::size_t index = 0; index < lists.size(); ++index) {
    if (lists[index].empty()) continue;
    auto page = pdfium::load_page(doc.pdf, copy->get(), static_cast<int>(index));
    if (!page) return std::unexpected(page.error());
    std::vector<std::uint32_t> annots = lists[index];
    // Highest index first, because removing an annotation shifts those after it: with 1 and 3,
    // removing 1 first would move 3 to 2.
    std::sort(annots.rbegin(), annots.rend());
    for (std::uint32_t annot : annots) (void)doc.pdf->FPDFPage_RemoveAnnot(page->get(), static_cast<int>(annot));
  }
  return pdfium::save_document(doc.pdf, copy->get());
}

}  // namespace

// An empty value means no redaction is recorded; an error means the job itself failed.
EngineResult<std::optional<std::string>> redaction_origin(EngineHandle& engine, DocId doc) {
  return engine.with_doc<std::optional<std::string>>(doc, [](EngineDoc& d) -> EngineResult<std::optional<std::string>> {
    if (!d.save.redaction) return std::nullopt;
    return d.save.redaction->original;
  });
}

EngineResult<DocSaveData> fetch_doc_bytes(EngineHandle& engine, DocId doc, bool lock_signatures,
                                          const std::optional<std::filesystem::path>& qpdf) {
  return engine.with_doc<DocSaveData>(doc, [qpdf, lock_signatures](EngineDoc& d) -> EngineResult<DocSaveData> {
    auto saved = pdfium::save_document(d.pdf, d.handle());
    if (!saved) return std::unexpected(saved.error());
    // Each step takes the bytes of the one before. The markup goes first, while the indexes in
    // `markup_lists` still match the annotation order.
    if (has_markup_annots(d)) {
      saved = without_markup_annots(d, std::move(*saved));
      if (!saved) return std::unexpected(saved.error());
    }
    saved = doc::strip_named_annots(d, std::move(*saved), lock_signatures);
    if (!saved) return std::unexpected(saved.error());
    DocSaveData data;
    data.bytes = as_bytes(*saved);
    data.options.qpdf_path = qpdf;
    data.options.password = d.password;
    data.options.security = d.save.security;
    data.options.prune = d.save.content_rewritten;
    data.options.optimize = d.save.optimize;
    // Labels live in the page list (page edits change them there); the
    // markup update writes them into the catalog.
    const bool labelled = std::any_of(d.pages.begin(), d.pages.end(), [](const PageEntry& p) { return p.label; });
    // A file that had labels gets a list even when no page has one now, so the loss of the last
    // label reaches the writer. The list has one entry per page, in page order, empty ones
    // included.
    if (labelled || d.has_page_labels) {
      data.labels.emplace();
      for (const PageEntry& page : d.pages) data.labels->push_back(page.label);
    }
    return data;
  });
}

EngineResult<VerifyReply> verify_redaction(EngineHandle& engine, DocId doc, std::filesystem::path written,
                                           bool page_labels, MarkupFileSteps::MarkupTexts markup_texts) {
  return engine.with_doc<VerifyReply>(doc, [written = std::move(written), page_labels,
                                            markup_texts = std::move(markup_texts)](EngineDoc& d)
                                               -> EngineResult<VerifyReply> {
    // The current undo depth becomes the saved position, which makes the document count as
    // unchanged.
    d.history.saved = d.history.undo.size();
    d.path = written;
    d.has_page_labels = page_labels;
    // Taken out of the document, so one pending check serves one save.
    std::optional<RedactionCheck> check = std::exchange(d.save.redaction_check, std::nullopt);
    VerifyReply reply;
    if (!check) {
      // Nothing was examined this time, so a finding about an earlier file must not stay in the
      // report.
      if (d.save.redaction) d.save.redaction->file.reset();
    } else {
      FileCheck found = examine_saved_file(d, *check, written, markup_texts);
      if (d.save.redaction) d.save.redaction->file = std::move(found);
      clear_doc_history(d);
      reply.verified = true;
    }
    // Copied after the finding was stored, so the reply carries the result for this file.
    reply.report = d.save.redaction;
    reply.removed_info = std::exchange(d.save.removed_info, false);
    // What was pending for this save has been written.
    d.save.content_rewritten = false;
    return reply;
  });
}

}  // namespace velmo::pdf
