/*
 * Embeds a file in a document or takes one out, through PDFium's attachment calls. Detaching hands
 * back the removed bytes, which the caller needs in order to attach them again.
 */
#include "ostrane/doc/attachment_ops.h"

#include "ostrane/doc/doc_facts.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace ostrane::doc {

std::expected<void, std::string> attach_bytes(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                              std::string_view name, std::string_view bytes) {
  // PDFium takes the name as UTF-16, so the converted string must live until the call returns.
  const velmo::pdfium::WideString wide(name);
  FPDF_ATTACHMENT attachment = pdf->FPDFDoc_AddAttachment(document, wide.get());
  if (!attachment || !pdf->FPDFAttachment_SetFile(attachment, document, bytes.data(),
                                                 static_cast<unsigned long>(bytes.size())))
    return std::unexpected(velmo::pdfium::pdfium_error_text(FPDF_ERR_FILE));
  return {};
}

std::expected<std::string, std::string> detach_named(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                     std::string_view name) {
  // The contents are read before the deletion: if they cannot be read, nothing is removed.
  auto contents = save_attachment_file(pdf, document, name);
  if (!contents) return std::unexpected(contents.error());
  const auto entries = list_doc_attachments(pdf, document);
  // PDFium deletes by index, so the list must be in PDFium's order. Later files with the same name
  // stay.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name != name) continue;
    if (!pdf->FPDFDoc_DeleteAttachment(document, static_cast<int>(i)))
      return std::unexpected(std::string("PDFium could not remove the attachment"));
    return std::move(*contents);
  }
  return std::unexpected(std::string("attachment not found"));
}

}  // namespace ostrane::doc
