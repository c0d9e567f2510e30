#include "ostrane/text/text_export.h"

#include "velmo/base/file_io.h"
#include "velmo/pdf/page_text.h"

namespace ostrane::text {

// Written beside the target and renamed over it, so a failed write leaves an
// earlier export whole.
std::expected<void, std::string> write_plain_file(const std::filesystem::path& dest, std::string_view bytes) {
  return velmo::shell::replace_file(dest, bytes);
}

std::expected<void, std::string> export_doc_text(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                 const std::filesystem::path& dest) {
  auto text = velmo::pdf::document_text_export(pdf, document);
  if (!text) return std::unexpected(text.error());
  return write_plain_file(dest, *text);
}

}  // namespace ostrane::text
