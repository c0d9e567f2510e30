/*
 * Turns PDFium's last-error code into a text or a PdfiumError, both by way of known_code. The code
 * is read at the moment of the call, so ask right after the failing call, before another PDFium
 * call can replace it.
 */
#include "velmo/pdf/pdfium/pdfium_errors.h"

namespace velmo::pdfium {

namespace {

unsigned long known_code(unsigned long code) {
  return code >= FPDF_ERR_UNKNOWN && code <= FPDF_ERR_PAGE ? code : FPDF_ERR_UNKNOWN;
}

const char* detail_name(unsigned long code) {
  switch (known_code(code)) {
    case FPDF_ERR_FILE: return "FileError";
    case FPDF_ERR_FORMAT: return "FormatError";
    case FPDF_ERR_PASSWORD: return "PasswordError";
    case FPDF_ERR_SECURITY: return "SecurityError";
    case FPDF_ERR_PAGE: return "PageError";
    default: return "Unknown";
  }
}

}  // namespace

std::string pdfium_error_text(unsigned long code) {
  return std::string("PdfiumLibraryInternalError(") + detail_name(code) + ")";
}

std::string last_error_text(const Pdfium& pdf) { return pdfium_error_text(pdf->FPDF_GetLastError()); }

PdfiumError last_error(const Pdfium& pdf) {
  // Narrowed before it is stored, so code and text agree: 0 becomes 1, with Unknown.
  const unsigned long code = known_code(pdf->FPDF_GetLastError());
  return PdfiumError{code, pdfium_error_text(code)};
}

}  // namespace velmo::pdfium
