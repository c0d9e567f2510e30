// Where the install keeps PDFium and qpdf.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ostrane::shell {

// The first of the candidate folders (the install's resource folder +
// "pdfium", then the program's folder + "pdfium") that holds a PDFium library
// (libpdfium.so, or a Windows or macOS build's file name) as a regular file;
// "." when none does.
std::filesystem::path pdfium_library_path(const std::filesystem::path& resource_folder,
                                          const std::filesystem::path& program_folder);

// "qpdf/qpdf" in the folder that holds the PDFium folder (the PDFium folder
// itself when it is "."), when that is a regular file; else the first qpdf on
// `path_variable`; else none.
std::optional<std::filesystem::path> qpdf_path(const std::filesystem::path& pdfium_folder,
                                               const std::optional<std::string>& path_variable);

}  // namespace ostrane::shell
