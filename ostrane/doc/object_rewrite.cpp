/*
 * Changes a document by way of its bytes: PDFium saves it, libqpdf reads those bytes, the caller's
 * change edits the object graph and the result is written to new bytes. Each step runs only when
 * the one before it worked, so a refused change gives its error and no bytes.
 */
#include "ostrane/doc/object_rewrite.h"

#include "velmo/doc/object_document.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace ostrane::doc {

std::string protected_refusal(std::string_view what) {
  return "This PDF is password protected. Remove the password (Tools \u203a Protect) to change its " +
         std::string(what) + ".";
}

std::expected<std::string, std::string> rewrite_objects(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                        std::string_view unreadable, const ObjectChange& change) {
  auto saved = velmo::pdfium::save_document(pdf, document);
  if (!saved) return std::unexpected(saved.error());
  auto objects = velmo::doc::read_object_document(std::move(*saved), std::nullopt, unreadable);
  if (!objects) return std::unexpected(objects.error());
  if (auto changed = change(*objects->qpdf); !changed) return std::unexpected(changed.error());
  return velmo::doc::write_object_document(*objects);
}

}  // namespace ostrane::doc
