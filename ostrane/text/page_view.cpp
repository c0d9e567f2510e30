/*
 * Loads a page by its uid and works out its view transform, stopping at the first step that fails
 * and passing on that step's error; view_box then uses the transform to turn page-space rectangles
 * into view boxes.
 */
#include "ostrane/text/page_view.h"

#include "velmo/doc/pdfium_routines.h"

namespace ostrane::text {

std::expected<LoadedPage, std::string> load_page_by_uid(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                        PageUids pages, std::uint32_t uid) {
  auto index = page_index_of(pages, uid);
  if (!index) return std::unexpected(index.error());
  auto page = velmo::pdfium::load_page(pdf, document, *index);
  if (!page) return std::unexpected(page.error());
  auto view = velmo::pdf::view_transform(pdf, page->get());
  if (!view) return std::unexpected(view.error());
  // The page handle is moved out, so the view had to be taken from it first.
  return LoadedPage{std::move(*page), *index, *view};
}

ViewBox view_box(const velmo::pdf::PageViewTransform& view, float left, float bottom, float right, float top) {
  return velmo::doc::display_rect(view, left, bottom, right, top);
}

}  // namespace ostrane::text
