/*
 * The chosen removals run in a fixed order: page by page through PDFium, then attachments, then
 * flattening of the forms, and last the document structure through qpdf. Each stage works on the
 * document as the one before left it, and the first failure ends the run. The session's flags are
 * set only when all the chosen stages have succeeded.
 */
#include "ostrane/doc/hidden_info.h"

#include <set>
#include <vector>

#include "ostrane/doc/doc_facts.h"
#include "ostrane/doc/doc_operations.h"
#include "ostrane/doc/flattening.h"
#include "ostrane/doc/object_rewrite.h"
#include "ostrane/session/page_helpers.h"
#include "velmo/doc/sanitize.h"

namespace ostrane::doc {

namespace {

using Done = std::expected<void, std::string>;
using velmo::edit::Sanitize;

constexpr const char* kUnreadableStructure = "could not read the document structure: ";

// Attachments and forms are in neither of these two tests, as they have branches of their own in
// remove_hidden_info.
bool wants_page_stage(const Sanitize& o) { return o.comments || o.outside_crop || o.invisible_text; }
bool wants_structure_stage(const Sanitize& o) { return o.metadata || o.scripts || o.bookmarks; }

Done clean_page(DocSession& session, PageUid uid, const Sanitize& o, const std::set<std::string>& placed) {
  const auto& pdf = session.pdf;
  auto position = page_position(session, uid);
  if (!position) return std::unexpected(position.error());
  // Stays all zero unless outside_crop is chosen; the media box is set only under the same
  // condition, so the zeros never reach it.
  Box visible{};
  if (o.outside_crop) {
    auto box = page_box(session, uid);
    if (!box) return std::unexpected(box.error());
    visible = *box;
  }
  auto page = velmo::pdfium::load_page(pdf, session.handle(), static_cast<int>(*position));
  if (!page) return std::unexpected(page.error());
  if (o.comments) velmo::doc::remove_comments(pdf, page->get(), placed);
  if (o.outside_crop || o.invisible_text) {
    velmo::doc::remove_page_objects(pdf, page->get(), o, visible);
    // Shrinks the page itself to the visible box, so that a visible box of 50, 50, 500, 700
    // becomes the media box with those corners.
    if (o.outside_crop) pdf->FPDFPage_SetMediaBox(page->get(), visible[0], visible[1], visible[2], visible[3]);
    // PDFium keeps object removals in memory until the content stream is generated again; without
    // this call a save would still write the old content. Comments are annotations, outside that
    // stream, so removing them alone does not need it.
    pdf->FPDFPage_GenerateContent(page->get());
  }
  return {};
}

Done remove_attachments(DocSession& session) {
  // Attachments are detached by name, since positions in PDFium's list shift with each removal.
  for (const auto& attachment : list_doc_attachments(session.pdf, session.handle()))
    if (auto removed = detach_file(session, pdf::op::Detach{attachment.name}); !removed)
      return std::unexpected(removed.error());
  return {};
}

Done clean_structure(DocSession& session, const Sanitize& o) {
  auto written = rewrite_objects(session.pdf, session.handle(), kUnreadableStructure, [&](QPDF& qpdf) -> Done {
    // qpdf reports trouble by throwing; the exception is turned into an error here, within the
    // callback, and the session's document is replaced only after the whole rewrite has succeeded.
    try {
      velmo::doc::remove_hidden_structure(qpdf, o, velmo::doc::StreamNext::removed);
    } catch (const std::exception& e) {
      return std::unexpected(std::string(kUnreadableStructure) + e.what());
    }
    return {};
  });
  if (!written) return std::unexpected(written.error());
  return reload_document_bytes(session, std::move(*written));
}

}  // namespace

Done remove_hidden_info(DocSession& session, const Sanitize& options) {
  if (session.encrypted) return std::unexpected(std::string(kProtectedNoHiddenInfo));
  std::set<std::string> placed;
  for (const auto& [name, picture] : session.lookups.placed_pictures) placed.insert(name);
  std::vector<PageUid> uids;
  for (const pdf::PageInfo& page : session.pages) uids.push_back(page.uid);

  // Comments must go before the forms are flattened: flattening draws visible annotations into the
  // page content, where remove_comments could no longer reach them.
  if (wants_page_stage(options))
    for (PageUid uid : uids)
      if (auto cleaned = clean_page(session, uid, options, placed); !cleaned) return cleaned;
  if (options.attachments)
    if (auto removed = remove_attachments(session); !removed) return removed;
  if (options.forms)
    if (auto flat = flatten_page_annots(session); !flat) return flat;
  touch_pages(session, uids);
  if (wants_structure_stage(options))
    if (auto cleaned = clean_structure(session, options); !cleaned) return cleaned;
  session.save.content_rewritten = true;
  session.redacted = true;
  return {};
}

}  // namespace ostrane::doc
