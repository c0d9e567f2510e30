// Routines the document operations share: decoding picture bytes of any
// format the codecs read (picture_decode.h) and reading an annotation's text
// values.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/doc/picture_decode.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"

namespace velmo::doc {

// The text value of an annotation key; empty when missing or empty.
std::string annot_string(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const char* key);

}  // namespace velmo::doc
