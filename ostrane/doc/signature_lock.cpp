#include "ostrane/doc/signature_lock.h"

#include <algorithm>

#include "velmo/doc/annot_string.h"
#include "velmo/doc/picture_texts.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace ostrane::doc {
namespace pdfium = velmo::pdfium;

namespace {

bool deleted(const pdf::DocSession& session, const std::string& name) {
  return session.lookups.deleted_annots.contains(name);
}

// The picture's placement as the annotation draws it: its appearance is
// drawn in page space, so the image object's matrix there is the one the
// page content needs.
std::optional<FS_MATRIX> shown_matrix(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  for (int i = 0; i < pdf->FPDFAnnot_GetObjectCount(annot); ++i) {
    FPDF_PAGEOBJECT object = pdf->FPDFAnnot_GetObject(annot, i);
    FS_MATRIX matrix{};
    if (object && pdf->FPDFPageObj_GetType(object) == FPDF_PAGEOBJ_IMAGE && pdf->FPDFPageObj_GetMatrix(object, &matrix))
      return matrix;
  }
  return std::nullopt;
}

// Replaces the page's placed signature annotations by their pictures; true
// when the page changed.
std::expected<bool, std::string> lock_on_page(const pdf::DocSession& session, FPDF_DOCUMENT copy, FPDF_PAGE page) {
  const pdfium::Pdfium& pdf = session.pdfium;
  auto view = velmo::pdf::view_transform(pdf, page);
  if (!view) return std::unexpected(view.error());
  bool changed = false;
  for (int k = pdf->FPDFPage_GetAnnotCount(page) - 1; k >= 0; --k) {
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, k));
    if (!annot) continue;
    const std::string name = velmo::doc::annot_string(pdf, annot.get(), "NM");
    const auto picture = session.lookups.signature_pictures.find(name);
    if (picture == session.lookups.signature_pictures.end() || deleted(session, name)) continue;
    const std::optional<FS_MATRIX> matrix = shown_matrix(pdf, annot.get());
    annot.reset();
    if (!matrix) continue;
    auto object = velmo::doc::picture_object(pdf, copy, picture->second, *view, {0, 0, 1, 1}, velmo::doc::PictureTexts{});
    if (!object) return std::unexpected(object.error());
    if (!pdf->FPDFPageObj_SetMatrix(object->get(), &*matrix)) return std::unexpected(pdfium::last_error_text(pdf));
    pdfium::insert_object(pdf, page, std::move(*object));
    pdf->FPDFPage_RemoveAnnot(page, k);
    changed = true;
  }
  return changed;
}

}  // namespace

bool signatures_to_lock(const pdf::DocSession& session, bool lock) {
  return lock && std::ranges::any_of(session.lookups.signature_pictures,
                                     [&](const auto& entry) { return !deleted(session, entry.first); });
}

std::expected<void, std::string> lock_signatures_in(const pdf::DocSession& session, FPDF_DOCUMENT copy) {
  const pdfium::Pdfium& pdf = session.pdfium;
  for (int index = 0; index < pdf->FPDF_GetPageCount(copy); ++index) {
    auto page = pdfium::load_page(pdf, copy, index);
    if (!page) return std::unexpected(page.error());
    auto changed = lock_on_page(session, copy, page->get());
    if (!changed) return std::unexpected(changed.error());
    if (*changed && !pdf->FPDFPage_GenerateContent(page->get())) return std::unexpected(pdfium::last_error_text(pdf));
  }
  return {};
}

}  // namespace ostrane::doc
