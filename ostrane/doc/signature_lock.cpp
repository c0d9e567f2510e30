/*
 * Turns the signature pictures placed in a session into page content of a written copy. For each
 * page, annotations are matched by their "NM" name to the session's stored pictures, rebuilt as
 * image objects with the same matrix, and removed. The objects of all pages are gathered in one
 * AddedContent, which is written out once, and the result is loaded in place of the copy. The
 * session itself is only read.
 */
#include "ostrane/doc/signature_lock.h"

#include <algorithm>
#include <vector>

#include "velmo/doc/added_content.h"
#include "velmo/doc/annot_string.h"
#include "velmo/doc/picture_texts.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace ostrane::doc {
namespace pdfium = velmo::pdfium;

namespace {

// A deleted picture can still have its entry in signature_pictures, so code that walks that map
// must ask here too.
bool deleted(const pdf::DocSession& session, const std::string& name) {
  return session.lookups.deleted_annots.contains(name);
}

// The picture's placement as the annotation draws it: its appearance is
// drawn in page space, so the image object's matrix there is the one the
// page content needs.
std::optional<FS_MATRIX> shown_matrix(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  // The first image object with a readable matrix wins; objects of other kinds in the appearance
  // are passed over.
  for (int i = 0; i < pdf->FPDFAnnot_GetObjectCount(annot); ++i) {
    FPDF_PAGEOBJECT object = pdf->FPDFAnnot_GetObject(annot, i);
    FS_MATRIX matrix{};
    if (object && pdf->FPDFPageObj_GetType(object) == FPDF_PAGEOBJ_IMAGE && pdf->FPDFPageObj_GetMatrix(object, &matrix))
      return matrix;
  }
  return std::nullopt;
}

// The page's placed signature pictures, each where its annotation showed
// it; their annotations leave the page.
std::expected<std::vector<pdfium::PageObject>, std::string> take_signatures(const pdf::DocSession& session,
                                                                            FPDF_DOCUMENT copy, FPDF_PAGE page) {
  const pdfium::Pdfium& pdf = session.pdf;
  auto view = velmo::pdf::view_transform(pdf, page);
  if (!view) return std::unexpected(view.error());
  std::vector<pdfium::PageObject> pictures;
  // Runs from the last annotation down, because removing one shifts those after it. With 2
  // removed, the old 3 becomes 2, but the next one visited is 1, which hasn't moved.
  for (int k = pdf->FPDFPage_GetAnnotCount(page) - 1; k >= 0; --k) {
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, k));
    if (!annot) continue;
    const std::string name = velmo::doc::annot_string(pdf, annot.get(), "NM");
    const auto picture = session.lookups.signature_pictures.find(name);
    // Annotations that aren't placed signatures, and signatures deleted in the session, are left
    // alone.
    if (picture == session.lookups.signature_pictures.end() || deleted(session, name)) continue;
    const std::optional<FS_MATRIX> matrix = shown_matrix(pdf, annot.get());
    // The handle is closed before the annotation can be removed below; `matrix` is a copy and
    // outlives it.
    annot.reset();
    if (!matrix) continue;
    auto object = velmo::doc::picture_object(pdf, copy, picture->second, *view, {0, 0, 1, 1}, velmo::doc::PictureTexts{});
    if (!object) return std::unexpected(object.error());
    if (!pdf->FPDFPageObj_SetMatrix(object->get(), &*matrix)) return std::unexpected(pdfium::last_error_text(pdf));
    pictures.push_back(std::move(*object));
    pdf->FPDFPage_RemoveAnnot(page, k);
  }
  return pictures;
}

}  // namespace

bool signatures_to_lock(const pdf::DocSession& session, bool lock) {
  return lock && std::ranges::any_of(session.lookups.signature_pictures,
                                     [&](const auto& entry) { return !deleted(session, entry.first); });
}

std::expected<void, std::string> lock_signatures_in(const pdf::DocSession& session, pdfium::Document& copy,
                                                    const std::optional<std::string>& password) {
  const pdfium::Pdfium& pdf = session.pdf;
  velmo::doc::AddedContent added(pdf, copy.get());
  for (int index = 0, count = pdf->FPDF_GetPageCount(copy.get()); index < count; ++index) {
    auto page = pdfium::load_page(pdf, copy.get(), index);
    if (!page) return std::unexpected(page.error());
    auto pictures = take_signatures(session, copy.get(), page->get());
    if (!pictures) return std::unexpected(pictures.error());
    // The pictures aren't on the page yet, so closing it doesn't take them with it.
    page->reset();
    auto drawn = added.put_over(index, std::move(*pictures));
    if (!drawn) return std::unexpected(drawn.error());
  }
  auto written = added.write(password);
  if (!written) return std::unexpected(written.error());
  // The same password serves for writing and for loading again.
  auto locked = pdfium::load_document(pdf, std::move(*written), password);
  if (!locked) return std::unexpected(locked.error().text);
  // `copy` changes hands only once the new file has loaded. After an earlier error it is still the
  // old document, perhaps already without some of its annotations.
  copy = std::move(*locked);
  return {};
}

}  // namespace ostrane::doc
