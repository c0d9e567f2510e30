// The files embedded in a PDF: listing them and reading one by its name
// (engine thread).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::files {

inline constexpr std::string_view kAttachmentGone = "That attached file is no longer in the PDF.";
inline constexpr std::string_view kOnlySomeFilesOpen =
    "Velmo only opens PDFs, pictures, text and Office files without macros. Save it to open it yourself.";

struct AttachmentEntry {
  std::string name;        // "" when the stored name is not valid UTF-16
  std::uint64_t size = 0;  // 0 when PDFium cannot say
};

// In the document's order, up to the first index without an attachment.
std::vector<AttachmentEntry> list_attachments_job(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document);

// [{name, size, use, app, saveOnly}]; `use` from the name made safe, as
// opening decides it; `app` and `saveOnly` say the same as booleans.
nlohmann::ordered_json attachments_json(const std::vector<AttachmentEntry>& entries);

// The data of the first embedded file whose name is exactly `name`.
// `not_found` is the error when no file has that name.
std::expected<std::string, std::string> read_attachment_by_name(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                                std::string_view name,
                                                                std::string_view not_found = kAttachmentGone);

}  // namespace velmo::files
