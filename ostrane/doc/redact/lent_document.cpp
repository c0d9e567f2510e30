/*
 * The constructor moves or swaps the session's document, form handle, fonts, snapshots and
 * redaction state into a velmo EngineDoc and copies the plain values; the destructor brings the
 * results back. In between the session holds no usable document, so code running during the loan
 * has to go through doc(). The session is kept by reference and must outlive the loan.
 */
#include "ostrane/doc/redact/lent_document.h"

#include <algorithm>
#include <utility>

namespace ostrane::doc::redact {

LentDocument::LentDocument(pdf::DocSession& session)
    : session_(session),
      doc_(std::make_unique<velmo::pdf::EngineDoc>(session.pdfium, std::move(session.document), std::filesystem::path())) {
  velmo::pdf::EngineDoc& doc = *doc_;
  // Moving from an optional leaves it engaged, so exchange is what empties the session's side and
  // keeps the handle with one holder.
  doc.form = std::exchange(session.form, std::nullopt);
  std::swap(doc.fonts, session.lookups.fonts);
  std::swap(doc.snapshots, session.lookups.snapshots);
  doc.path = session.path;
  doc.password = session.password;
  doc.encrypted = session.encrypted;
  doc.revision = session.revision;
  doc.next_page_uid = session.next_page_uid;
  doc.annotation_author = "Ostrane";
  for (const pdf::PageInfo& page : session.pages) doc.pages.push_back({page.uid, page.w, page.h, std::nullopt, page.rev});
  doc.save.security = session.security;
  doc.save.optimize = session.optimize;
  doc.save.redaction = std::exchange(session.redaction, std::nullopt);
  doc.save.redaction_check = std::exchange(session.lookups.redaction_check, std::nullopt);
}

LentDocument::~LentDocument() {
  velmo::pdf::EngineDoc& doc = *doc_;
  // The form handle belongs to the document and goes back with it.
  session_.form.reset();
  session_.document = std::move(doc.document);
  session_.form = std::exchange(doc.form, std::nullopt);
  std::swap(doc.fonts, session_.lookups.fonts);
  std::swap(doc.snapshots, session_.lookups.snapshots);
  // The larger number wins, so the session's revision can't step back.
  session_.revision = std::max(session_.revision, doc.revision);
  // Pages are matched by uid, not by position; one missing from the record keeps its old size and
  // rev.
  for (pdf::PageInfo& page : session_.pages) {
    auto lent = std::ranges::find(doc.pages, page.uid, &velmo::pdf::PageEntry::uid);
    if (lent == doc.pages.end()) continue;
    page.rev = lent->rev;
    page.w = lent->w;
    page.h = lent->h;
  }
  session_.redaction = std::move(doc.save.redaction);
  session_.lookups.redaction_check = std::move(doc.save.redaction_check);
  session_.text_edited = session_.text_edited || doc.save.content_rewritten;
}

}  // namespace ostrane::doc::redact
