/*
 * Turns a document's bytes into ones without its hidden stamps and, if asked, with its visible
 * signatures drawn into the pages. The work is done on a second PDFium document loaded from those
 * bytes, so the open one keeps its stamps. Hidden stamps go first; then take_signatures swaps each
 * signature annotation for a page object, and AddedContent draws these over the page and writes
 * the result.
 */
#include "velmo/doc/strip_stamps.h"

#include <algorithm>
#include <vector>

#include "velmo/doc/added_content.h"
#include "velmo/doc/pdfium_routines.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"

namespace velmo::doc {

namespace {

// A signature that is hidden does not count, since remove_hidden takes it out anyway.
bool locking_needed(const pdf::EngineDoc& doc, bool lock_signatures) {
  if (!lock_signatures) return false;
  return std::any_of(doc.stamps.signature_pictures.begin(), doc.stamps.signature_pictures.end(),
                     [&](const auto& entry) { return !doc.stamps.hidden.contains(entry.first); });
}

void remove_hidden(const pdf::EngineDoc& doc, FPDF_DOCUMENT copy) {
  const pdfium::Pdfium& pdf = doc.pdf;
  for (int index = 0;; ++index) {
    auto page = pdfium::load_page(pdf, copy, index);
    if (!page) break;
    // Runs from the last to the first, because a removal moves later annotations down: after
    // removing 1 of 0, 1 and 2, the old 2 sits at 1 and has already been seen.
    for (int k = pdf->FPDFPage_GetAnnotCount(page->get()) - 1; k >= 0; --k) {
      auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page->get(), k));
      if (!annot) continue;
      const std::string id = annot_string(pdf, annot.get(), "NM");
      annot.reset();
      // An annotation without a name cannot be a stamp from the table and stays.
      if (!id.empty() && doc.stamps.hidden.contains(id)) pdf->FPDFPage_RemoveAnnot(page->get(), k);
    }
  }
}

// The page's signature pictures, each where its stamp showed it; their stamps
// leave the page.
std::expected<std::vector<pdfium::PageObject>, std::string> take_signatures(const pdf::EngineDoc& doc,
                                                                            FPDF_DOCUMENT copy, FPDF_PAGE page) {
  const pdfium::Pdfium& pdf = doc.pdf;
  auto view = pdf::page_view_transform(doc, page);
  if (!view) return std::unexpected(view.error());
  std::vector<pdfium::PageObject> pictures;
  for (int k = pdf->FPDFPage_GetAnnotCount(page) - 1; k >= 0; --k) {
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, k));
    if (!annot) continue;
    const std::string id = annot_string(pdf, annot.get(), "NM");
    FS_RECTF r{};
    pdf->FPDFAnnot_GetRect(annot.get(), &r);
    annot.reset();
    const auto picture = doc.stamps.signature_pictures.find(id);
    if (picture == doc.stamps.signature_pictures.end() || doc.stamps.hidden.contains(id)) continue;
    // The annotation's present rectangle is used, so a moved stamp is burnt in where it now lies.
    // Its corners are put in order first.
    const auto box = display_rect(*view, std::min(r.left, r.right), std::min(r.top, r.bottom),
                                  std::max(r.left, r.right), std::max(r.top, r.bottom));
    auto object = picture_object(pdf, copy, picture->second, *view, box);
    if (!object) return std::unexpected(object.error());
    pictures.push_back(std::move(*object));
    // Removed only once its picture object exists.
    pdf->FPDFPage_RemoveAnnot(page, k);
  }
  return pictures;
}

// The copy's bytes with the signature pictures drawn over the content of
// their pages, which keeps its bytes.
std::expected<std::string, std::string> lock_signatures_in(const pdf::EngineDoc& doc, FPDF_DOCUMENT copy) {
  const pdfium::Pdfium& pdf = doc.pdf;
  AddedContent added(pdf, copy);
  for (int index = 0, count = pdf->FPDF_GetPageCount(copy); index < count; ++index) {
    auto page = pdfium::load_page(pdf, copy, index);
    if (!page) break;
    auto pictures = take_signatures(doc, copy, page->get());
    if (!pictures) return std::unexpected(pictures.error());
    // put_over works by page index, so this handle is closed first.
    page->reset();
    auto drawn = added.put_over(index, std::move(*pictures));
    if (!drawn) return std::unexpected(drawn.error());
  }
  return added.write(doc.password);
}

}  // namespace

std::expected<std::string, std::string> strip_named_annots(const pdf::EngineDoc& doc, std::string bytes,
                                                           bool lock_signatures) {
  const bool locking = locking_needed(doc, lock_signatures);
  // With nothing to hide or lock, the bytes go back untouched, without a trip through PDFium.
  if (!locking && doc.stamps.hidden.empty()) return bytes;
  auto copy = pdfium::load_document(doc.pdf, std::move(bytes), doc.password);
  if (!copy) return std::unexpected(copy.error().text);
  if (!doc.stamps.hidden.empty()) remove_hidden(doc, copy->get());
  if (locking) return lock_signatures_in(doc, copy->get());
  return pdfium::save_document(doc.pdf, copy->get());
}

}  // namespace velmo::doc
