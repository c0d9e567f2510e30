/*
 * Imposes pages in two passes over private copies. n_up_job flattens the document, saves it and
 * loads the result again; impose_pages then builds a second document with one page per place,
 * blanks included, and lets PDFium merge those pages onto sheets. Flattening has to come first,
 * because imposing carries over page content and not annotations. Each step returns PDFium's error
 * text as soon as it fails.
 */
#include "velmo/files/n_up_job.h"

#include "velmo/files/n_up_layout.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::files {
namespace {

using pdfium::Document;
using Result = std::expected<std::string, std::string>;

constexpr int kFlattenForPrint = 1;

// Markups and form fields become page content, as they would print.
Result flattened(const pdfium::Pdfium& pdf, const NUpRequest& request) {
  auto source = pdfium::load_document(pdf, request.bytes, request.password);
  if (!source) return std::unexpected(source.error().text);
  const int count = pdf->FPDF_GetPageCount(source->get());
  for (int i = 0; i < count; ++i) {
    auto page = pdfium::load_page(pdf, source->get(), i);
    if (!page) break;
    (void)pdf->FPDFPage_Flatten(page->get(), kFlattenForPrint);
  }
  return pdfium::save_document(pdf, source->get());
}

// The pages in their places, blanks included, one page per place.
std::expected<Document, std::string> ordered_pages(const pdfium::Pdfium& pdf, FPDF_DOCUMENT flat, bool booklet,
                                                   float width, float height) {
  // Built so that page j is place j: PDFium fills the sheets strictly in page order, so a blank
  // place needs a real page to hold it open.
  auto ordered = pdfium::create_document(pdf);
  if (!ordered) return std::unexpected(ordered.error().text);
  const auto places = place_order(static_cast<std::uint32_t>(pdf->FPDF_GetPageCount(flat)), booklet);
  for (std::size_t j = 0; j < places.size(); ++j) {
    if (places[j]) {
      const int index = static_cast<int>(*places[j]);
      if (!pdf->FPDF_ImportPagesByIndex(ordered->get(), flat, &index, 1, static_cast<int>(j)))
        return std::unexpected(pdfium::last_error_text(pdf));
    } else {
      // Appending is enough here, since the places before this one have added one page each and
      // the page count equals j. Six pages as a booklet start with a blank at 0, then source page
      // 0 at 1.
      auto blank = pdfium::adopt<pdfium::Page>(
          pdf, pdf->FPDFPage_New(ordered->get(), pdf->FPDF_GetPageCount(ordered->get()), width, height));
      if (!blank) return std::unexpected(pdfium::last_error_text(pdf));
    }
  }
  return std::move(*ordered);
}

}  // namespace

Result impose_pages(const pdfium::Pdfium& pdf, FPDF_DOCUMENT source, bool booklet, std::uint32_t cols,
                    std::uint32_t rows) {
  // A document without pages fails here, before anything is built.
  auto first = pdfium::load_page(pdf, source, 0);
  if (!first) return std::unexpected(first.error());
  const float width = pdf->FPDF_GetPageWidthF(first->get());
  const float height = pdf->FPDF_GetPageHeightF(first->get());
  // Only the two sizes are needed, so the page is closed before its document is imported from.
  first.value().reset();

  auto ordered = ordered_pages(pdf, source, booklet, width, height);
  if (!ordered) return std::unexpected(ordered.error());

  // A booklet ignores cols and rows. With A4 portrait pages of 595 × 842, two across and one down
  // give a sheet of 842 × 595.
  const std::uint32_t across = booklet ? 2 : cols;
  const std::uint32_t down = booklet ? 1 : rows;
  const SheetSize sheet = sheet_size(width, height, across, down);
  Document imposed(nullptr, pdfium::adopt<pdfium::DocumentHandle>(
                                pdf, pdf->FPDF_ImportNPagesToOne(ordered->get(), sheet.width, sheet.height, across, down)));
  if (!imposed) return std::unexpected(pdfium::last_error(pdf).text);

  auto saved = pdfium::save_document(pdf, imposed.get());
  if (!saved) return saved;
  // Read back as a check that the file opens without a password.
  auto check = pdfium::load_document(pdf, std::move(*saved));
  if (!check) return std::unexpected(check.error().text);
  // The first bytes were moved into the check, so the result is written out again from the loaded
  // document.
  return pdfium::save_document(pdf, check->get());
}

Result n_up_job(const pdfium::Pdfium& pdf, const NUpRequest& request) {
  auto flat_bytes = flattened(pdf, request);
  if (!flat_bytes) return flat_bytes;
  // The password is offered again in case the saved copy still asks for it.
  auto flat = pdfium::load_document(pdf, std::move(*flat_bytes), request.password);
  if (!flat) return std::unexpected(flat.error().text);
  return impose_pages(pdf, flat->get(), request.booklet, request.cols, request.rows);
}

}  // namespace velmo::files
