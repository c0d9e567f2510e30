/*
 * Flattening runs on the open document itself, between two saves to memory. Links are collected
 * from the first copy, while they still exist, and are put back into the second, which then
 * replaces the session's document. Since the reload comes last, a failure before it leaves the
 * pages flattened so far as they are in the open document.
 */
#include "ostrane/doc/flattening.h"

#include <qpdf/QPDF.hh>

#include "ostrane/session/page_helpers.h"
#include "velmo/doc/flatten.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"

namespace ostrane::doc {

namespace pdfium = velmo::pdfium;

namespace {

constexpr int kFlattenForPrint = 1;  // leaves out what is hidden or not printed
constexpr int kFlattenFailed = 0;
constexpr int kFlattenDone = 1;

std::expected<std::vector<velmo::doc::PageLinks>, std::string> take_links_aside(const std::string& bytes) {
  try {
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    // QPDF reads from this buffer without copying it, so the bytes must outlive the qpdf object;
    // they do, as both stay within this call.
    qpdf.processMemoryFile("document", bytes.data(), bytes.size());
    return velmo::doc::collect_links(qpdf);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<void, std::string> flatten_every_page(pdf::DocSession& session) {
  const auto& pdf = session.pdf;
  const int count = pdf->FPDF_GetPageCount(session.handle());
  for (int i = 0; i < count; ++i) {
    auto page = pdfium::load_page(pdf, session.handle(), i);
    if (!page) return std::unexpected(page.error());
    // PDFium has a third result, nothing to flatten, which passes both tests below and lets the
    // loop go on.
    const int result = pdf->FPDFPage_Flatten(page->get(), kFlattenForPrint);
    if (result == kFlattenFailed) return std::unexpected(pdfium::pdfium_error_text(FPDF_ERR_PAGE));
    if (result == kFlattenDone && !pdf->FPDFPage_GenerateContent(page->get()))
      return std::unexpected(pdfium::pdfium_error_text(FPDF_ERR_FILE));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> flatten_page_annots(pdf::DocSession& session) {
  auto before = pdfium::save_document(session.pdf, session.handle());
  if (!before) return std::unexpected(before.error());
  // The object reader cannot open an encrypted file without its keys, so the
  // links of one are not taken aside: they go with the other annotations.
  std::expected<std::vector<velmo::doc::PageLinks>, std::string> links;
  // A default-constructed expected holds an empty vector, so an encrypted document continues with
  // no links and takes the short way out below, without the restoring step.
  if (!session.encrypted) links = take_links_aside(*before);
  if (!links) return std::unexpected(links.error());
  if (auto flat = flatten_every_page(session); !flat) return flat;
  auto flattened = pdfium::save_document(session.pdf, session.handle());
  if (!flattened) return std::unexpected(flattened.error());
  if (links->empty()) return reload_document_bytes(session, std::move(*flattened));
  auto restored = velmo::doc::restore_link_annots(*flattened, *links);
  if (!restored) return std::unexpected(restored.error());
  return reload_document_bytes(session, std::move(*restored));
}

}  // namespace ostrane::doc
