// Adding and removing embedded files, as the attach and detach document
// operations do: each change can be undone by the other one.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace ostrane::doc {

// Embeds `bytes` under `name`. A file of the same name already there is left
// to PDFium. Undone by detaching `name`.
std::expected<void, std::string> attach_bytes(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                              std::string_view name, std::string_view bytes);

// Removes the first embedded file named exactly `name` and gives its
// contents, which attaching again under the same name undoes. Errors:
// "attachment not found", "PDFium could not remove the attachment", or
// PDFium's text when the contents cannot be read.
std::expected<std::string, std::string> detach_named(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                     std::string_view name);

}  // namespace ostrane::doc
