#include "ostrane/text/text_export.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "velmo/base/file_io.h"
#include "velmo/pdf/page_text.h"

namespace ostrane::text {

std::expected<void, std::string> write_plain_file(const std::filesystem::path& dest, std::string_view bytes) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(dest.c_str(), "wb"), &std::fclose);
  if (!file) return std::unexpected(velmo::shell::errno_text(errno));
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    return std::unexpected(velmo::shell::errno_text(errno));
  if (std::fflush(file.get()) != 0) return std::unexpected(velmo::shell::errno_text(errno));
  return {};
}

std::expected<void, std::string> export_doc_text(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                 const std::filesystem::path& dest) {
  auto text = velmo::pdf::document_text_export(pdf, document);
  if (!text) return std::unexpected(text.error());
  return write_plain_file(dest, *text);
}

}  // namespace ostrane::text
