/*
 * Gives PDFium's raw handles owners and saves documents to memory. The load and create functions
 * turn a null handle into an error and pass a good one to adopt. Saving runs through callbacks:
 * PDFium hands each block to WriteBlock with the writer it was given, and the callback casts that
 * back to reach its own state.
 */
#include "velmo/pdf/pdfium/pdfium_handles.h"

#include <cstdint>
#include <new>

#include <fmt/core.h>

namespace velmo::pdfium {

namespace {

// Collects what FPDF_SaveAsCopy writes. PDFium passes back the FPDF_FILEWRITE
// it was given, which is the first part of this object.
struct StringWriter : FPDF_FILEWRITE {
  std::string bytes;
  bool out_of_memory = false;
};

int write_block(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  auto* writer = static_cast<StringWriter*>(self);
  // An exception must not pass through PDFium's C interface, so it becomes a flag for
  // save_document and a 0 that reports the failed write.
  try {
    writer->bytes.append(static_cast<const char*>(data), size);
    return 1;
  } catch (const std::bad_alloc&) {
    writer->out_of_memory = true;
    return 0;
  }
}

// Counts what FPDF_SaveAsCopy writes and keeps none of it.
struct CountingWriter : FPDF_FILEWRITE {
  std::uint64_t size = 0;
};

int count_block(FPDF_FILEWRITE* self, const void*, unsigned long size) {
  static_cast<CountingWriter*>(self)->size += size;
  return 1;
}

}  // namespace

// PDFium reads from the caller's buffer while the document is open, so the Document shares
// ownership of the bytes. Moving the shared_ptr leaves the string, and so the pointer given to
// PDFium, in place.
std::expected<Document, PdfiumError> load_document(const Pdfium& pdf, std::shared_ptr<const std::string> bytes,
                                                   const std::optional<std::string>& password) {
  FPDF_DOCUMENT raw = pdf->FPDF_LoadMemDocument64(bytes->data(), bytes->size(),
                                                  password ? password->c_str() : nullptr);
  if (!raw) return std::unexpected(last_error(pdf));
  return Document(std::move(bytes), adopt<DocumentHandle>(pdf, raw));
}

std::expected<Document, PdfiumError> load_document(const Pdfium& pdf, std::string bytes,
                                                   const std::optional<std::string>& password) {
  return load_document(pdf, std::make_shared<const std::string>(std::move(bytes)), password);
}

std::expected<Document, PdfiumError> create_document(const Pdfium& pdf) {
  FPDF_DOCUMENT raw = pdf->FPDF_CreateNewDocument();
  if (!raw) return std::unexpected(last_error(pdf));
  return Document(nullptr, adopt<DocumentHandle>(pdf, raw));
}

std::expected<std::string, std::string> save_document(const Pdfium& pdf, FPDF_DOCUMENT document, FPDF_DWORD flags,
                                                      std::optional<int> version) {
  StringWriter writer;
  writer.version = 1;
  writer.WriteBlock = write_block;
  const FPDF_BOOL saved = version ? pdf->FPDF_SaveWithVersion(document, &writer, flags, *version)
                                  : pdf->FPDF_SaveAsCopy(document, &writer, flags);
  // Tested before the result, or the unknown error would hide the real cause.
  if (writer.out_of_memory) return std::unexpected(std::string("out of memory while saving the PDF"));
  // A failed save does not set PDFium's last error, so it has no better name.
  if (!saved) return std::unexpected(pdfium_error_text(FPDF_ERR_UNKNOWN));
  return std::move(writer.bytes);
}

std::expected<Page, std::string> load_page(const Pdfium& pdf, FPDF_DOCUMENT document, int index) {
  // With 3 pages, indexes 0 to 2 pass; -1 and 3 get this text without a load.
  if (index < 0 || index >= pdf->FPDF_GetPageCount(document))
    return std::unexpected(std::string("PageIndexOutOfBounds"));
  FPDF_PAGE raw = pdf->FPDF_LoadPage(document, index);
  if (!raw) return std::unexpected(pdfium_error_text(FPDF_ERR_PAGE));
  return adopt<Page>(pdf, raw);
}

std::expected<TextPage, std::string> load_text_page(const Pdfium& pdf, FPDF_PAGE page) {
  FPDF_TEXTPAGE raw = pdf->FPDFText_LoadPage(page);
  if (!raw) return std::unexpected(pdfium_error_text(FPDF_ERR_UNKNOWN));
  return adopt<TextPage>(pdf, raw);
}

std::expected<Bitmap, std::string> create_bitmap(const Pdfium& pdf, int width, int height, int format) {
  // A null buffer makes PDFium allocate the pixels itself.
  FPDF_BITMAP raw = pdf->FPDFBitmap_CreateEx(width, height, format, nullptr, 0);
  if (!raw) return std::unexpected(fmt::format("PDFium could not make a {} × {} bitmap", width, height));
  return adopt<Bitmap>(pdf, raw);
}

// The pixels stay the caller's and must outlive the bitmap. Rows start width * 4 bytes apart, so a
// width of 100 gives 400.
Bitmap bitmap_over(const Pdfium& pdf, int width, int height, int format, std::uint8_t* pixels) {
  return adopt<Bitmap>(pdf, pdf->FPDFBitmap_CreateEx(width, height, format, pixels, width * 4));
}

void insert_object(const Pdfium& pdf, FPDF_PAGE page, PageObject object) {
  // release gives up ownership because the page now owns the object; keeping it would destroy it
  // twice.
  pdf->FPDFPage_InsertObject(page, object.release());
}

std::expected<FormFill, std::string> FormFill::init(const Pdfium& pdf, FPDF_DOCUMENT document) {
  // PDFium keeps this pointer, so the structure lives on the heap, where its address survives
  // moves of the FormFill. make_unique zeroes it, which leaves all callbacks null.
  auto info = std::make_unique<FPDF_FORMFILLINFO>();
  info->version = 1;
  FPDF_FORMHANDLE raw = pdf->FPDFDOC_InitFormFillEnvironment(document, info.get());
  if (!raw) return std::unexpected(pdfium_error_text(FPDF_ERR_UNKNOWN));
  return FormFill(std::move(info), adopt<FormHandle>(pdf, raw));
}

// Runs a complete save (flags 0) and adds up the block sizes.
std::expected<std::uint64_t, std::string> saved_size(const Pdfium& pdf, FPDF_DOCUMENT document) {
  CountingWriter writer;
  writer.version = 1;
  writer.WriteBlock = count_block;
  if (!pdf->FPDF_SaveAsCopy(document, &writer, 0)) return std::unexpected(pdfium_error_text(FPDF_ERR_UNKNOWN));
  return writer.size;
}

}  // namespace velmo::pdfium
