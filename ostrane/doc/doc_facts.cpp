/*
 * Reads links, properties and embedded files from an open PDFium document and turns the results
 * into JSON. The readers return plain values or an error text, and the JSON functions work from
 * those values alone, so they need no document. Properties come from two sides: PDFium supplies
 * the metadata, version and tagged flag, while SessionFacts supplies the page count, path,
 * encryption, form flag and first page size.
 */
#include "ostrane/doc/doc_facts.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "ostrane/text/text_export.h"
#include "velmo/base/file_io.h"
#include "velmo/base/json/write.h"
#include "velmo/files/doc_properties.h"
#include "velmo/pdf/text_commands.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace ostrane::doc {
namespace {

using velmo::pdfium::Pdfium;

// A tag that the document lacks gives an empty string. The lambda takes a buffer and a length
// because FPDF_GetMetaText reports the size it needs, so the buffer can be sized before the text
// is read.
std::string meta_text(const Pdfium& pdf, FPDF_DOCUMENT document, const char* tag) {
  return velmo::pdfium::get_text(
      [&](FPDF_WCHAR* buffer, unsigned long length) { return pdf->FPDF_GetMetaText(document, tag, buffer, length); });
}

std::uint64_t size_on_disk(const std::filesystem::path& path) {
  if (path.empty()) return 0;
  // The error_code overload reports a failure instead of throwing; the size it returns is then not
  // a real one, so a missing file counts as 0.
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

std::expected<std::vector<PageLink>, std::string> list_page_links(const Pdfium& pdf, FPDF_DOCUMENT document,
                                                                  text::PageUids pages, std::uint32_t uid) {
  auto index = text::page_index_of(pages, uid);
  if (!index) return std::unexpected(index.error());
  return velmo::pdf::page_link_list(pdf, document, static_cast<std::uint64_t>(*index));
}

DocProperties read_doc_properties(const Pdfium& pdf, FPDF_DOCUMENT document, const SessionFacts& facts) {
  DocProperties out;
  out.title = meta_text(pdf, document, "Title");
  out.author = meta_text(pdf, document, "Author");
  out.subject = meta_text(pdf, document, "Subject");
  out.keywords = meta_text(pdf, document, "Keywords");
  out.creator = meta_text(pdf, document, "Creator");
  out.producer = meta_text(pdf, document, "Producer");
  out.created = meta_text(pdf, document, "CreationDate");
  out.modified = meta_text(pdf, document, "ModDate");
  int version = 0;
  const bool known = pdf->FPDF_GetFileVersion(document, &version);
  // PDFium gives the version as a whole number, 14 for a 1.4 file; `known` tells whether it found
  // one at all.
  out.version = velmo::files::pdf_version_text(known, version);
  out.pages = facts.page_count;
  out.file_size = size_on_disk(facts.path);
  out.encrypted = facts.encrypted;
  out.page_size = facts.first_page_size.value_or(std::array<float, 2>{0, 0});
  out.has_form = facts.has_form;
  out.tagged = pdf->FPDFCatalog_IsTagged(document);
  return out;
}

std::vector<AttachmentEntry> list_doc_attachments(const Pdfium& pdf, FPDF_DOCUMENT document) {
  return velmo::files::list_attachments_job(pdf, document);
}

std::expected<std::string, std::string> save_attachment_file(const Pdfium& pdf, FPDF_DOCUMENT document,
                                                             std::string_view name) {
  return velmo::files::read_attachment_by_name(pdf, document, name, "attachment not found");
}

std::expected<void, std::string> write_attachment_bytes(const std::filesystem::path& dest, std::string_view bytes) {
  // Through a temporary sibling and a rename: a failed write leaves the file
  // that stood there whole.
  return velmo::shell::replace_file(dest, bytes);
}

nlohmann::ordered_json page_links_json(const std::vector<PageLink>& links) {
  // Starting as an array matters for an empty list: a default ordered_json is null, and without a
  // push_back it would be written as null instead of [].
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const PageLink& link : links) out.push_back(velmo::pdf::page_link_json(link));
  return out;
}

nlohmann::ordered_json doc_properties_json(const DocProperties& p) {
  nlohmann::ordered_json out;
  out["title"] = p.title;
  out["author"] = p.author;
  out["subject"] = p.subject;
  out["keywords"] = p.keywords;
  out["creator"] = p.creator;
  out["producer"] = p.producer;
  out["created"] = p.created;
  out["modified"] = p.modified;
  out["version"] = p.version;
  out["pages"] = p.pages;
  out["fileSize"] = p.file_size;
  out["encrypted"] = p.encrypted;
  out["pageSize"] = {velmo::json::json_f32(p.page_size[0]), velmo::json::json_f32(p.page_size[1])};
  out["hasForm"] = p.has_form;
  out["tagged"] = p.tagged;
  return out;
}

nlohmann::ordered_json attachment_list_json(const std::vector<AttachmentEntry>& entries) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  // Each inner pair begins with a string, so nlohmann reads the braces as an object such as
  // {"name":"a.txt","size":5}, not as an array of arrays.
  for (const AttachmentEntry& entry : entries) out.push_back({{"name", entry.name}, {"size", entry.size}});
  return out;
}

}  // namespace ostrane::doc
