// Fillable fields added where a flat form has its blank lines and boxes.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "ostrane/session/doc_session.h"
#include "velmo/edit_records/document_records.h"

namespace ostrane::doc {

inline constexpr const char* kProtectedFields =
    "This PDF is password protected. Remove the password (Tools \u203a Protect) to add fields.";

// The document's bytes with one text field or check box per found place,
// named qz_field_<n> after the form's existing fields; the open document is
// left as it is.
std::expected<std::string, std::string> fields_written(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                       bool encrypted, const std::vector<pdf::PageInfo>& pages,
                                                       const std::vector<velmo::edit::FoundField>& fields);

}  // namespace ostrane::doc
