// Saving an open document: a whole new file written beside the target, the
// qpdf passes its protection, optimise choice and clean-up call for, the
// file it replaces kept as an earlier version, one rename, and the
// document's state brought in line with the file.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "ostrane/session/doc_session.h"

namespace ostrane::doc {

inline constexpr std::string_view kRedactedSaveAs =
    "A redacted document is always saved as a new file, so the original stays as it was. Choose Save as and give it "
    "a new name.";

// "report.pdf" -> "report.pdf.ostrane-tmp", and the file qpdf's passes write:
// "report.pdf.ostrane-step".
std::filesystem::path save_temp_path(const std::filesystem::path& target);
std::filesystem::path save_step_path(const std::filesystem::path& target);

// Two paths name the same file when their canonical forms are equal.
std::string path_match_key(const std::filesystem::path& path);

// Writes `document` whole (no incremental update) to a new private file at
// `temp`, flushed to the disk unless nothing keeps it (`not_needed`) or the
// caller flushes it later (`by_caller`: a save does, once, as it puts the file
// in place; the disk gets the bytes as they are written meanwhile); a
// leftover of that name is removed first. On failure nothing stays at `temp`.
enum class Flush { to_disk, by_caller, not_needed };
std::expected<void, std::string> write_document(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                const std::filesystem::path& temp, Flush flush = Flush::to_disk);

// Removes the annotations named in `names` from every page of `document`.
void drop_deleted_annots(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document, const std::set<std::string>& names);

struct SaveRequest {
  std::optional<std::filesystem::path> dest;  // none: the document's own path
  bool copy = false;
  bool lock = true;
};

std::expected<pdf::DocState, std::string> save_pdf(pdf::DocSession& session, const SaveRequest& request,
                                                   const std::filesystem::path& versions_dir,
                                                   const std::optional<std::filesystem::path>& qpdf);

}  // namespace ostrane::doc
