// The four document details the user edits (title, author, subject,
// keywords), written into the information dictionary and, when the file has
// one in UTF-8, into the XMP packet, so that both agree.
#pragma once

#include <expected>
#include <string>

#include "velmo/edit_records/marks_records.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace ostrane::doc {

using velmo::edit::DocInfo;

// The document's bytes with the details written; refused for a
// password-protected document. The caller loads the bytes in place of the
// document.
std::expected<std::string, std::string> details_written(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                        bool encrypted, const DocInfo& info);

}  // namespace ostrane::doc
