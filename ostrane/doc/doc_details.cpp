/*
 * Writes the four details by letting velmo::doc::write_doc_details edit the document's objects
 * inside rewrite_objects. An encrypted document is refused first, before anything is read or
 * rewritten here.
 */
#include "ostrane/doc/doc_details.h"

#include "ostrane/doc/object_rewrite.h"
#include "velmo/doc/doc_info.h"

namespace ostrane::doc {

std::expected<std::string, std::string> details_written(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                        bool encrypted, const DocInfo& info) {
  if (encrypted) return std::unexpected(protected_refusal("details"));
  return rewrite_objects(pdf, document, velmo::doc::kUnreadableDocument,
                         [&](QPDF& qpdf) { return velmo::doc::write_doc_details(qpdf, info); });
}

}  // namespace ostrane::doc
