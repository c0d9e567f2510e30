// PDFium failures as text. PDFium reports why a call failed only through its
// last-error code; we name that code the same way everywhere, as the error's
// kind with the detail in parentheses: "PdfiumLibraryInternalError(FormatError)".
#pragma once

#include <string>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::pdfium {

// The text for a last-error code. Codes 1 to 6 keep their own names; every
// other value, success included (a call that failed without saying why), reads
// as the unknown error.
std::string pdfium_error_text(unsigned long code);

// The text for PDFium's current last-error code.
std::string last_error_text(const Pdfium& pdf);

// A failure that callers tell apart by its code, with the code's text.
struct PdfiumError {
  unsigned long code = FPDF_ERR_UNKNOWN;
  std::string text;

  // A password is needed, or the one given is wrong.
  bool needs_password() const { return code == FPDF_ERR_PASSWORD; }
};

// PDFium's current last error, with codes outside 1 to 6 turned into 1.
PdfiumError last_error(const Pdfium& pdf);

}  // namespace velmo::pdfium
