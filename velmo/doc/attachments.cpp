/*
 * Embeds, removes and lists attachments through PDFium, and reads a file from disk for embedding.
 * PDFium addresses attachments by index while callers use names, so adding and detaching both go
 * through find_attachment, which compares the whole name exactly. No index is kept between calls,
 * because adding or deleting can shift it.
 */
#include "velmo/doc/attachments.h"

#include <cerrno>
#include <fstream>
#include <optional>

#include <sys/stat.h>

#include <fmt/format.h>

#include "velmo/base/system_error.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace velmo::doc {

namespace {

std::string attachment_name(const pdfium::Pdfium& pdf, FPDF_ATTACHMENT attachment) {
  return pdfium::get_text([&](FPDF_WCHAR* buffer, unsigned long length) {
    return pdf->FPDFAttachment_GetName(attachment, buffer, length);
  });
}

// The index of the first embedded file called `name`.
std::optional<int> find_attachment(const pdf::EngineDoc& doc, const std::string& name) {
  const int count = doc.pdf->FPDFDoc_GetAttachmentCount(doc.handle());
  for (int i = 0; i < count; ++i) {
    FPDF_ATTACHMENT attachment = doc.pdf->FPDFDoc_GetAttachment(doc.handle(), i);
    if (attachment && attachment_name(doc.pdf, attachment) == name) return i;
  }
  return std::nullopt;
}

std::string cannot_read(const std::filesystem::path& path, int error) {
  return fmt::format("Velmo could not read {}: {}", path.string(), files::system_error_text(error));
}

}  // namespace

std::expected<AttachFile, std::string> read_attach_file(const std::filesystem::path& path) {
  struct stat info {};
  // Asking for the size first lets a file over the limit be refused before it is opened or read.
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(cannot_read(path, errno));
  if (static_cast<std::uint64_t>(info.st_size) > kAttachLimit)
    return std::unexpected(std::string("That file is over 256 MB: too big to attach."));
  std::ifstream in(path, std::ios::binary);
  // A failed open need not set errno, so EIO stands in to give the message a reason.
  if (!in) return std::unexpected(cannot_read(path, errno ? errno : EIO));
  AttachFile file;
  file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(cannot_read(path, EIO));
  file.name = path.filename().string();
  // filename() is empty for a path that ends in a separator, and an attachment needs a name to be
  // found by.
  if (file.name.empty()) return std::unexpected(std::string("Choose a file to attach."));
  return file;
}

std::expected<void, std::string> attach_file(pdf::EngineDoc& doc, const std::string& name,
                                             const std::vector<std::uint8_t>& data) {
  const auto& pdf = doc.pdf;
  // Detaching takes the first match, so a second entry of the same name could not be reached until
  // the first was gone.
  if (find_attachment(doc, name)) return std::unexpected(fmt::format("This PDF already has a file called {}.", name));
  pdfium::WideString wide(name);
  FPDF_ATTACHMENT attachment = pdf->FPDFDoc_AddAttachment(doc.handle(), wide.get());
  if (!attachment) return std::unexpected(pdfium::last_error_text(pdf));
  // The new entry has only a name until this call gives it its bytes.
  if (!pdf->FPDFAttachment_SetFile(attachment, doc.handle(), data.data(), static_cast<unsigned long>(data.size())))
    return std::unexpected(pdfium::last_error_text(pdf));
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> detach_file(pdf::EngineDoc& doc, const std::string& name) {
  const auto& pdf = doc.pdf;
  const auto index = find_attachment(doc, name);
  if (!index) return std::unexpected(std::string("That attached file is no longer in the PDF."));
  FPDF_ATTACHMENT attachment = pdf->FPDFDoc_GetAttachment(doc.handle(), *index);
  unsigned long size = 0;
  // A null buffer of length 0 asks only for the size.
  if (!pdf->FPDFAttachment_GetFile(attachment, nullptr, 0, &size)) return std::unexpected(pdfium::last_error_text(pdf));
  std::vector<std::uint8_t> bytes(size);
  // An empty file needs no second call and is answered as an empty vector. The call writes `size`
  // again, which the resize below follows.
  if (size > 0 && !pdf->FPDFAttachment_GetFile(attachment, bytes.data(), size, &size))
    return std::unexpected(pdfium::last_error_text(pdf));
  bytes.resize(size);
  const auto again = find_attachment(doc, name);
  if (!again) return std::unexpected(std::string("attachment not found"));
  // The deletion comes after the bytes are in hand, so a failed read leaves the attachment in the
  // PDF and a success always has the bytes to answer.
  if (!pdf->FPDFDoc_DeleteAttachment(doc.handle(), *again))
    return std::unexpected(std::string("PDFium could not remove the attached file."));
  return bytes;
}

std::vector<std::string> attachment_names(const pdf::EngineDoc& doc) {
  std::vector<std::string> names;
  const int count = doc.pdf->FPDFDoc_GetAttachmentCount(doc.handle());
  for (int i = 0; i < count; ++i)
    if (FPDF_ATTACHMENT attachment = doc.pdf->FPDFDoc_GetAttachment(doc.handle(), i))
      names.push_back(attachment_name(doc.pdf, attachment));
  return names;
}

}  // namespace velmo::doc
