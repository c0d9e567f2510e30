// Facts about an open document for its panels and dialogs: the links of a
// page, the document properties, the embedded files and the saving of one.
#pragma once

#include <nlohmann/json.hpp>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ostrane/text/page_chars.h"
#include "velmo/files/attachments.h"
#include "velmo/pdf/page_text.h"

namespace ostrane::doc {

using velmo::files::AttachmentEntry;
using velmo::pdf::PageLink;

// The links that lead to a page of this document or to a web address.
std::expected<std::vector<PageLink>, std::string> list_page_links(const velmo::pdfium::Pdfium& pdf,
                                                                  FPDF_DOCUMENT document, text::PageUids pages,
                                                                  std::uint32_t uid);

// What the properties read of the open document beside PDFium itself.
struct SessionFacts {
  std::filesystem::path path;  // empty for a new, unsaved document
  bool encrypted = false;
  bool has_form = false;
  std::uint64_t page_count = 0;
  std::optional<std::array<float, 2>> first_page_size;  // points, as displayed
};

struct DocProperties {
  std::string title, author, subject, keywords, creator, producer, created, modified;
  std::string version;
  std::uint64_t pages = 0;
  std::uint64_t file_size = 0;  // on disk now; 0 when it cannot be read
  bool encrypted = false;
  std::array<float, 2> page_size{};
  bool has_form = false, tagged = false;
};

DocProperties read_doc_properties(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                  const SessionFacts& facts);

// Embedded files in the document's order; sizes 0 when PDFium cannot say.
std::vector<AttachmentEntry> list_doc_attachments(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document);

// The contents of the first embedded file named exactly `name`, or
// "attachment not found".
std::expected<std::string, std::string> save_attachment_file(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                             std::string_view name);

// Creates `dest` or replaces it whole through a temporary sibling; the
// system's error text.
std::expected<void, std::string> write_attachment_bytes(const std::filesystem::path& dest, std::string_view bytes);

nlohmann::ordered_json page_links_json(const std::vector<PageLink>& links);
nlohmann::ordered_json doc_properties_json(const DocProperties& properties);
nlohmann::ordered_json attachment_list_json(const std::vector<AttachmentEntry>& entries);

}  // namespace ostrane::doc
