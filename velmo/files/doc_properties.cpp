/*
 * Gathers an open document's properties into one JSON object, in a fixed member order. The job
 * reads eight information texts through PDFium, then adds the version, counts, file size and first
 * page size, and takes the encryption and form state from the engine's own record. Each helper
 * turns a failed read into an empty value, so the job has no error path. Everything is read afresh
 * on each call and nothing is cached.
 */
#include "velmo/files/doc_properties.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/json_float.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/utf8.h"

namespace velmo::files {

// `known` is tested first because a failed query leaves the number at 0. Otherwise 14 gives "1.4",
// 20 gives "2.0" and 18 falls through to "Other(18)".
std::string pdf_version_text(bool known, int version) {
  if (!known) return "Unset";
  if (version >= 10 && version <= 17) return fmt::format("1.{}", version - 10);
  if (version == 20) return "2.0";
  return fmt::format("Other({})", version);
}

namespace {

std::string meta_text(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, const char* tag) {
  const std::string text = pdfium::get_text(
      [&](FPDF_WCHAR* buffer, unsigned long length) { return pdf->FPDF_GetMetaText(document, tag, buffer, length); });
  // Trimming makes a text of only white space come out empty, the same as a missing one.
  return std::string(text::trim_unicode_white_space(text));
}

std::uint64_t size_on_disk(const std::filesystem::path& path) {
  struct stat info {};
  // A file that was moved or deleted since it was opened counts as 0 bytes.
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

nlohmann::ordered_json first_page_size(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document) {
  FS_SIZEF size{};
  // The count is checked first, so page 0 is never asked for in a document without pages. Either
  // failure resets both sides to 0.
  if (pdf->FPDF_GetPageCount(document) < 1 || !pdf->FPDF_GetPageSizeByIndexF(document, 0, &size))
    size = FS_SIZEF{0, 0};
  // The absolute value keeps a negative width or height out of the result.
  return nlohmann::ordered_json::array({pdf::json_float(std::fabs(size.width)), pdf::json_float(std::fabs(size.height))});
}

}  // namespace

nlohmann::ordered_json doc_properties_job(pdf::EngineDoc& doc) {
  const pdfium::Pdfium& pdf = doc.pdf;
  FPDF_DOCUMENT document = doc.handle();
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  static constexpr std::array<std::pair<const char*, const char*>, 8> kTexts = {{{"title", "Title"},
                                                                                 {"author", "Author"},
                                                                                 {"subject", "Subject"},
                                                                                 {"keywords", "Keywords"},
                                                                                 {"creator", "Creator"},
                                                                                 {"producer", "Producer"},
                                                                                 {"created", "CreationDate"},
                                                                                 {"modified", "ModDate"}}};
  for (const auto& [key, tag] : kTexts) out[key] = meta_text(pdf, document, tag);
  int version = 0;
  const bool known = pdf->FPDF_GetFileVersion(document, &version);
  out["version"] = pdf_version_text(known, version);
  // A negative count is raised to 0 before it reaches the JSON.
  out["pages"] = std::max(0, pdf->FPDF_GetPageCount(document));
  out["fileSize"] = size_on_disk(doc.path);
  out["encrypted"] = doc.encrypted;
  out["pageSize"] = first_page_size(pdf, document);
  out["hasForm"] = doc.form.has_value();
  out["tagged"] = static_cast<bool>(pdf->FPDFCatalog_IsTagged(document));
  out["attachments"] = std::max(0, pdf->FPDFDoc_GetAttachmentCount(document));
  return out;
}

}  // namespace velmo::files
