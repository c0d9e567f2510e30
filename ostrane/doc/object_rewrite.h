// Rewriting part of an open document's object graph: the PDFium document is
// saved whole, read with libqpdf, changed and written out again. The caller
// loads the new bytes in place of the open document.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <qpdf/QPDF.hh>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace ostrane::doc {

// "This PDF is password protected. Remove the password (Tools › Protect) to
// change its <what>."
std::string protected_refusal(std::string_view what);

using ObjectChange = std::function<std::expected<void, std::string>(QPDF&)>;

// The document's bytes with `change` made. Errors: PDFium's text when the
// document cannot be saved, `unreadable` and libqpdf's text when the saved
// bytes cannot be read, the change's own text, or the writer's text.
std::expected<std::string, std::string> rewrite_objects(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                        std::string_view unreadable, const ObjectChange& change);

}  // namespace ostrane::doc
