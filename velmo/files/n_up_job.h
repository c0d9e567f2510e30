// Laying a document's pages out several to a sheet, or as a booklet, with
// PDFium, on private documents loaded from bytes (engine thread).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::files {

struct NUpRequest {
  std::string bytes;  // the document as it would be saved, markups written in
  std::optional<std::string> password;
  bool booklet = false;
  std::uint32_t cols = 1;
  std::uint32_t rows = 1;
};

// The bytes of the new file: annotations and form fields flattened into the
// pages, pages placed in order (booklet: two across, one down, in folding
// order), no password. Errors are PDFium's texts.
std::expected<std::string, std::string> n_up_job(const pdfium::Pdfium& pdf, const NUpRequest& request);

// The imposing step alone, on a loaded document as it stands: the first
// page's size sets the sheet and the blanks; the pages in their places,
// `across` × `down` to a sheet (a booklet: 2 × 1 in folding order). The bytes
// of the new file, checked to load again. Errors are PDFium's texts.
std::expected<std::string, std::string> impose_pages(const pdfium::Pdfium& pdf, FPDF_DOCUMENT source, bool booklet,
                                                     std::uint32_t across, std::uint32_t down);

}  // namespace velmo::files
