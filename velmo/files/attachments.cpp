/*
 * Lists the files embedded in a PDF, describes them as JSON and fetches the data of one by name.
 * Listing and fetching share one walk over the attachments and one way of decoding names, so a
 * name taken from the list compares equal when it is used to fetch. PDFium is asked twice for
 * names and data: first without a buffer for the length, then with one of that length.
 */
#include "velmo/files/attachments.h"

#include "velmo/files/attachment_use.h"
#include "velmo/files/safe_file_name.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace velmo::files {
namespace {

// Strict: a name with an unpaired surrogate reads as "".
std::string attachment_name(const pdfium::Pdfium& pdf, FPDF_ATTACHMENT attachment) {
  const unsigned long size = pdf->FPDFAttachment_GetName(attachment, nullptr, 0);
  // The length is in bytes and counts the closing zero, so "a.pdf" gives 12 bytes and 6 units, cut
  // to 5 by until_zero. Below 2 there is not even a terminator.
  if (size < 2) return {};
  std::u16string units(size / 2, u'\0');
  pdf->FPDFAttachment_GetName(attachment, reinterpret_cast<FPDF_WCHAR*>(units.data()),
                              static_cast<unsigned long>(units.size() * 2));
  const std::u16string_view text = pdfium::detail::until_zero(units);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // A high surrogate followed by a low one is a valid pair, and the extra step skips its second
    // half. Any surrogate that gets past this test is unpaired and empties the name.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) return {};
  }
  return pdfium::utf16_to_utf8(text);
}

// The visitor returns true to go on and false to stop.
template <class Visit>
void each_attachment(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, Visit&& visit) {
  const int count = pdf->FPDFDoc_GetAttachmentCount(document);
  for (int index = 0; index < count; ++index) {
    FPDF_ATTACHMENT attachment = pdf->FPDFDoc_GetAttachment(document, index);
    if (!attachment) return;
    if (!visit(attachment)) return;
  }
}

}  // namespace

std::vector<AttachmentEntry> list_attachments_job(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document) {
  std::vector<AttachmentEntry> entries;
  each_attachment(pdf, document, [&](FPDF_ATTACHMENT attachment) {
    AttachmentEntry entry{attachment_name(pdf, attachment), 0};
    unsigned long length = 0;
    // When the length cannot be had, the entry is still listed with its size left at 0.
    if (pdf->FPDFAttachment_GetFile(attachment, nullptr, 0, &length)) entry.size = length;
    entries.push_back(std::move(entry));
    return true;
  });
  return entries;
}

nlohmann::ordered_json attachments_json(const std::vector<AttachmentEntry>& entries) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const AttachmentEntry& entry : entries) {
    const AttachmentUse use = openable_attachment(safe_file_name(entry.name));
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    // The stored name goes out unchanged, since read_attachment_by_name compares for equality and
    // a cleaned name might not match.
    item["name"] = entry.name;
    item["size"] = entry.size;
    item["use"] = attachment_use_text(use);
    out.push_back(std::move(item));
  }
  return out;
}

std::expected<std::string, std::string> read_attachment_by_name(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                                std::string_view name, std::string_view not_found) {
  // Starts as the not-found error and is replaced only once a name matches. The walk ends at that
  // first match even if reading it fails, so a later file of the same name is not tried.
  std::expected<std::string, std::string> found = std::unexpected(std::string(not_found));
  each_attachment(pdf, document, [&](FPDF_ATTACHMENT attachment) {
    if (attachment_name(pdf, attachment) != name) return true;
    unsigned long length = 0;
    if (!pdf->FPDFAttachment_GetFile(attachment, nullptr, 0, &length)) {
      found = std::unexpected(std::string("NoDataInAttachment"));
      return false;
    }
    std::string data(length, '\0');
    unsigned long second = 0;
    if (!pdf->FPDFAttachment_GetFile(attachment, data.data(), length, &second) || second != length)
      found = std::unexpected(std::string("the attached file's data could not be read"));
    else
      found = std::move(data);
    return false;
  });
  return found;
}

}  // namespace velmo::files
