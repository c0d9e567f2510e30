/*
 * Draws new objects on pairs of scratch pages appended to the PDFium document, saves it, reopens
 * the bytes with qpdf and merges each pair around its target page. A draw that leaves objects
 * records the target index and both scratch indices, and write looks these up in the saved page
 * list, so no page may be added, removed or moved in between. Write comes last: it clears the
 * document handle that draw needs.
 */
#include "velmo/doc/added_content.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "velmo/doc/around_content.h"
#include "velmo/doc/object_document.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::doc {
namespace {

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Any size does: what is drawn there is placed in the page's own space.
constexpr double kScratchSide = 612;

}  // namespace

AddedContent::AddedContent(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document)
    : pdf_(pdf), document_(document), pages_(pdf->FPDF_GetPageCount(document)) {}

AddedContent::~AddedContent() { remove_scratch_pages(); }

std::expected<void, std::string> AddedContent::draw(int index, const DrawLayers& draw) {
  const int at = pdf_->FPDF_GetPageCount(document_);
  // Appending leaves the existing indices alone: with 5 pages, the first draw gets 5 and 6, the
  // second 7 and 8.
  auto under = pdfium::adopt<pdfium::Page>(pdf_, pdf_->FPDFPage_New(document_, at, kScratchSide, kScratchSide));
  if (!under) return fail(pdfium::last_error_text(pdf_));
  auto over = pdfium::adopt<pdfium::Page>(pdf_, pdf_->FPDFPage_New(document_, at + 1, kScratchSide, kScratchSide));
  if (!over) return fail(pdfium::last_error_text(pdf_));
  if (auto drawn = draw(PageLayers{under.get(), over.get()}); !drawn) return drawn;
  bool any = false;
  for (FPDF_PAGE scratch : {under.get(), over.get()}) {
    if (pdf_->FPDFPage_CountObjects(scratch) == 0) continue;
    if (!pdf_->FPDFPage_GenerateContent(scratch)) return fail("PDFium could not write the page's content");
    any = true;
  }
  // When both layers stay empty nothing is recorded, though the two scratch pages remain until
  // remove_scratch_pages.
  if (any) drawn_.push_back({index, at, at + 1});
  return {};
}

std::expected<void, std::string> AddedContent::put_over(int index, std::vector<pdfium::PageObject> objects) {
  if (objects.empty()) return {};
  return draw(index, [&](const PageLayers& layers) -> std::expected<void, std::string> {
    for (pdfium::PageObject& object : objects) pdfium::insert_object(pdf_, layers.over, std::move(object));
    return {};
  });
}

std::expected<std::string, std::string> AddedContent::write(const std::optional<std::string>& password) {
  auto saved = pdfium::save_document(pdf_, document_);
  // Runs after the save, whose bytes need the scratch pages, and before the error check, so a
  // failed save also leaves the document without them.
  remove_scratch_pages();
  if (!saved) return fail(saved.error());
  auto objects = read_object_document(std::move(*saved), password);
  if (!objects) return fail(objects.error());
  try {
    QPDFPageDocumentHelper helper(*objects->qpdf);
    std::vector<QPDFPageObjectHelper> pages = helper.getAllPages();
    for (const Drawn& drawn : drawn_) {
      // `over` is the higher of the two scratch indices, so this check covers `under` too.
      if (static_cast<std::size_t>(drawn.over) >= pages.size()) return fail("could not read the document's pages");
      put_around(pages[drawn.page], pages[drawn.under], pages[drawn.over]);
    }
    // By now put_around has copied the scratch content into new streams. With 5 own pages of 9,
    // this removes 8, 7, 6 and 5.
    for (std::size_t i = pages.size(); i-- > static_cast<std::size_t>(pages_);) helper.removePage(pages[i]);
  } catch (const std::exception& e) {
    return fail(std::string("could not place the new content: ") + e.what());
  }
  return write_object_document(*objects, true);
}

void AddedContent::remove_scratch_pages() {
  // Once written, the caller may put another document in this one's place.
  if (!document_) return;
  // Deletes from the end, since each deletion moves the later pages down by one.
  for (int i = pdf_->FPDF_GetPageCount(document_); i-- > pages_;) pdf_->FPDFPage_Delete(document_, i);
  document_ = nullptr;
}

}  // namespace velmo::doc
