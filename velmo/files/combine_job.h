// Joining PDFs and pictures, in the order given, into one new PDF with
// PDFium (engine thread, private documents only).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::files {

inline constexpr std::string_view kNoFilesToCombine = "Choose some files to combine.";
inline constexpr std::string_view kCombinedNothing = "Those files have no pages.";

struct CombineInput {
  std::string path;   // as the user gave it; ".pdf" in any case makes it a PDF
  std::string bytes;  // the whole file
};

// The new file's bytes. PDF pages are copied whole; each picture becomes an
// A4-fitted page of its own. When any source page has a label the file gets
// a PageLabels tree that gives every page its label (or its position).
std::expected<std::string, std::string> combine_job(const pdfium::Pdfium& pdf, const std::vector<CombineInput>& inputs);

}  // namespace velmo::files
