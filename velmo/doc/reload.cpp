/*
 * Swaps a document's contents for new bytes while its record and page list stay. The bytes are
 * loaded and checked first, and only then does the replacement take over.
 */
#include "velmo/doc/reload.h"

#include <ctime>

#include "velmo/pdf/history.h"

namespace velmo::doc {

std::expected<void, std::string> reload_document_bytes(pdf::DocumentRecord& doc, std::string bytes,
                                                       std::vector<std::uint32_t> changed) {
  doc.release_open_pages();
  auto loaded = pdfium::load_document(doc.pdf, std::move(bytes), doc.password);
  if (!loaded) return std::unexpected(loaded.error().text);
  // The page list is kept, so its length must still fit. Checked before the swap, a mismatch
  // leaves the old document in place.
  if (doc.pdf->FPDF_GetPageCount(loaded->get()) != static_cast<int>(doc.pages.size()))
    return std::unexpected(std::string(kLostPages));
  replace_document(doc, std::move(*loaded));
  // An empty list means that every page's size is read again.
  if (changed.empty()) {
    changed.reserve(doc.pages.size());
    for (const auto& page : doc.pages) changed.push_back(page.uid);
  }
  pdf::refresh_page_sizes(doc, changed);
  return {};
}

void replace_document(pdf::DocumentRecord& doc, pdfium::Document replacement) {
  // Everything that belongs to the old document goes before it.
  doc.release_open_pages();
  doc.fonts.clear();
  doc.form.reset();
  doc.document = std::move(replacement);
  if (doc.pdf->FPDF_GetFormType(doc.handle()) != FORMTYPE_NONE) {
    if (auto form = pdfium::FormFill::init(doc.pdf, doc.handle())) doc.form.emplace(std::move(*form));
  }
}

std::string pdf_date_now() {
  // Gives UTC, marked by the closing Z; the 17 characters and their terminator fit the buffer.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &utc);
  return text;
}

}  // namespace velmo::doc
