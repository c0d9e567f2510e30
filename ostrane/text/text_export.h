// The whole text of a document written to a text file: each page's text and a
// line feed, pages parted by a form feed, UTF-8 without a byte-order mark.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace ostrane::text {

// Creates `dest` or replaces its contents in place (no temporary file); the
// system's error text on failure.
std::expected<void, std::string> write_plain_file(const std::filesystem::path& dest, std::string_view bytes);

std::expected<void, std::string> export_doc_text(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                 const std::filesystem::path& dest);

}  // namespace ostrane::text
