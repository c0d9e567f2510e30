/*
 * Makes one page out of one picture. `paste_image_page` decodes the bytes and passes the result to
 * `insert_picture_page`, which builds the page at the end of the graveyard. A uid is registered
 * only once the content is written, so an error before that records no step.
 */
#include "ostrane/edit/picture_pages.h"

#include <algorithm>

#include "ostrane/edit/edit_model.h"
#include "ostrane/edit/page_edits.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/picture_object.h"

namespace ostrane::edit {

namespace pdfium = velmo::pdfium;

std::pair<float, float> picture_page_size(std::uint32_t width, std::uint32_t height) {
  const double w = width, h = height;
  // Short side is measured against short side and long against long, so either orientation fits;
  // 1.0 stops enlarging. For 1000 × 500 the factors are 1.19, 0.842 and 1, giving 842 × 421.
  const double scale = std::min({595.0 / std::min(w, h), 842.0 / std::max(w, h), 1.0});
  return {static_cast<float>(w * scale), static_cast<float>(h * scale)};
}

std::expected<void, std::string> paste_image_page(pdf::DocSession& session, std::string_view bytes,
                                                  std::uint64_t position, const std::string& label) {
  auto picture = velmo::doc::decode_picture_bytes(bytes, kPictureDecodeLimit);
  if (!picture) return std::unexpected("could not read image: " + picture.error());
  return insert_picture_page(session, *picture, position, label);
}

std::expected<void, std::string> insert_picture_page(pdf::DocSession& session, const velmo::doc::Picture& picture,
                                                     std::uint64_t position, const std::string& label) {
  const auto& pdf = session.pdf;
  const auto [width, height] = picture_page_size(picture.width, picture.height);
  FPDF_DOCUMENT graveyard = session.graveyard.get();
  const int at = pdf->FPDF_GetPageCount(graveyard);
  auto page = pdfium::adopt<pdfium::Page>(pdf, pdf->FPDFPage_New(graveyard, at, width, height));
  if (!page) return std::unexpected(pdfium::last_error_text(pdf));
  auto placed = velmo::pdf::place_rgba_image(pdf, graveyard, page.get(),
                                             {picture.rgba, picture.width, picture.height}, width, height);
  if (!placed) return std::unexpected(placed.error());
  // PDFium keeps added objects in memory until this writes them into the page's content stream, so
  // it must come before the page is closed.
  if (!pdf->FPDFPage_GenerateContent(page.get())) return std::unexpected(pdfium::last_error_text(pdf));
  page.reset();
  const pdf::PageUid uid = new_graveyard_uid(session, at);
  return pdf::apply_op_with_history(session, label, pdf::DocOp{pdf::op::RestorePages{{{uid, position}}}});
}

}  // namespace ostrane::edit
