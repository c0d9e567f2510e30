/*
 * Adds form fields by rewriting the document's objects through QPDF, and turns encrypted documents
 * away before any of that work starts.
 */
#include "ostrane/doc/added_fields.h"

#include "ostrane/doc/object_rewrite.h"
#include "velmo/doc/fields.h"

namespace ostrane::doc {

std::expected<std::string, std::string> fields_written(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                       bool encrypted, const std::vector<pdf::PageInfo>& pages,
                                                       const std::vector<velmo::edit::FoundField>& fields) {
  if (encrypted) return std::unexpected(std::string(kProtectedFields));
  // Finds the zero-based index of a page from its uid in the current page order; nullopt when no
  // page in the list has that uid.
  const auto position = [&](std::uint32_t uid) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < pages.size(); ++i)
      if (pages[i].uid == uid) return i;
    return std::nullopt;
  };
  return rewrite_objects(pdf, document, "could not read the document structure: ",
                         [&](QPDF& qpdf) { return velmo::doc::add_field_objects(qpdf, fields, position); });
}

}  // namespace ostrane::doc
