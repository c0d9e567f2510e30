// Reading a text value of an annotation (NM, Contents, the private keys) as
// UTF-8.
#pragma once

#include <string>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::doc {

// The text value of an annotation key; empty when missing or empty.
std::string annot_string(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const char* key);

}  // namespace velmo::doc
