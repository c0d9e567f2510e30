// Owners of PDFium handles, and the few calls that need more than one handle
// kept together (a document and the bytes it reads, a form handle and its
// callback table).
//
// Every owner keeps a pointer to the function table of the Pdfium instance it
// came from and must be released before that instance; and, as PDFium
// requires, page-level handles (text pages, annotations, searches, links)
// before their page, pages and form handles before their document.
//
// Borrowed handles need no owner: attachments, bookmarks, destinations,
// actions, links (FPDF_LINK), path segments, clip paths of page objects, page
// object marks and page objects already inserted into a page all belong to
// their document or page and are never closed.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <string>

#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::pdfium {

// Deleter that calls one close function of the table.
template <class Object, auto Close>
class Closer {
 public:
  Closer() = default;
  explicit Closer(const PdfiumApi& api) : api_(&api) {}
  void operator()(Object* handle) const { (api_->*Close)(handle); }

 private:
  const PdfiumApi* api_ = nullptr;
};

template <class Object, auto Close>
using Owned = std::unique_ptr<Object, Closer<Object, Close>>;

using DocumentHandle = Owned<fpdf_document_t__, &PdfiumApi::FPDF_CloseDocument>;
using Page = Owned<fpdf_page_t__, &PdfiumApi::FPDF_ClosePage>;
using TextPage = Owned<fpdf_textpage_t__, &PdfiumApi::FPDFText_ClosePage>;
using Bitmap = Owned<fpdf_bitmap_t__, &PdfiumApi::FPDFBitmap_Destroy>;
using Annotation = Owned<fpdf_annotation_t__, &PdfiumApi::FPDFPage_CloseAnnot>;
using FormHandle = Owned<fpdf_form_handle_t__, &PdfiumApi::FPDFDOC_ExitFormFillEnvironment>;
using Search = Owned<fpdf_schhandle_t__, &PdfiumApi::FPDFText_FindClose>;
using WebLinks = Owned<fpdf_pagelink_t__, &PdfiumApi::FPDFLink_CloseWebLinks>;
using Font = Owned<fpdf_font_t__, &PdfiumApi::FPDFFont_Close>;
using StructTree = Owned<fpdf_structtree_t__, &PdfiumApi::FPDF_StructTree_Close>;
// A page object not (yet) on a page. Once inserted, the page owns it: hand it
// over with insert_object.
using PageObject = Owned<fpdf_pageobject_t__, &PdfiumApi::FPDFPageObj_Destroy>;

// Takes ownership of a raw handle (null stays null).
template <class Handle>
Handle adopt(const Pdfium& pdf, typename Handle::pointer raw) {
  return Handle(raw, typename Handle::deleter_type(pdf.api()));
}

// An open document. When it was loaded from memory it also keeps those bytes:
// PDFium reads from them for as long as the document is open.
class Document {
 public:
  Document() = default;
  Document(std::shared_ptr<const std::string> bytes, DocumentHandle handle)
      : bytes_(std::move(bytes)), handle_(std::move(handle)) {}
  Document(Document&&) noexcept = default;
  // Closes the document it held before giving up that document's bytes.
  Document& operator=(Document&& other) noexcept {
    handle_ = std::move(other.handle_);
    bytes_ = std::move(other.bytes_);
    return *this;
  }

  FPDF_DOCUMENT get() const { return handle_.get(); }
  explicit operator bool() const { return handle_ != nullptr; }
  // The bytes the document was loaded from; null for a document made here.
  const std::shared_ptr<const std::string>& bytes() const { return bytes_; }

 private:
  std::shared_ptr<const std::string> bytes_;  // declared first: destroyed after the handle
  DocumentHandle handle_;
};

// Loads a document from file bytes, with a password when one is given. The
// error carries PDFium's last-error code (needs_password() for a missing or
// wrong password).
std::expected<Document, PdfiumError> load_document(const Pdfium& pdf, std::shared_ptr<const std::string> bytes,
                                                   const std::optional<std::string>& password = std::nullopt);
std::expected<Document, PdfiumError> load_document(const Pdfium& pdf, std::string bytes,
                                                   const std::optional<std::string>& password = std::nullopt);

// A new, empty document.
std::expected<Document, PdfiumError> create_document(const Pdfium& pdf);

// The whole document as file bytes (FPDF_SaveAsCopy; flags 0 writes a complete
// file). With a version, FPDF_SaveWithVersion (17 for PDF 1.7).
std::expected<std::string, std::string> save_document(const Pdfium& pdf, FPDF_DOCUMENT document,
                                                      FPDF_DWORD flags = 0,
                                                      std::optional<int> version = std::nullopt);

// The size of the whole document as FPDF_SaveAsCopy writes it (flags 0),
// counted without keeping the bytes.
std::expected<std::uint64_t, std::string> saved_size(const Pdfium& pdf, FPDF_DOCUMENT document);

// The page at `index`, checked against the page count first.
std::expected<Page, std::string> load_page(const Pdfium& pdf, FPDF_DOCUMENT document, int index);

// The text layer of a loaded page.
std::expected<TextPage, std::string> load_text_page(const Pdfium& pdf, FPDF_PAGE page);

// A bitmap PDFium allocates, in one of the FPDFBitmap_* formats; not filled.
std::expected<Bitmap, std::string> create_bitmap(const Pdfium& pdf, int width, int height, int format);

// A bitmap drawn straight into memory the caller owns (a reply's buffer,
// for one): rows of width × 4 bytes from `pixels`, which must outlive it.
// Empty when PDFium refuses it.
Bitmap bitmap_over(const Pdfium& pdf, int width, int height, int format, std::uint8_t* pixels);

// Puts a page object on a page; the page owns it from then on.
void insert_object(const Pdfium& pdf, FPDF_PAGE page, PageObject object);

// A document's form-fill environment. PDFium keeps a pointer to the callback
// table it was given, so the table lives here, beside the handle, and outlives
// it. All callbacks are empty: we draw and edit fields ourselves. Release it
// before its document; pages with it attached get FORM_OnBeforeClosePage
// before they close.
class FormFill {
 public:
  static std::expected<FormFill, std::string> init(const Pdfium& pdf, FPDF_DOCUMENT document);

  FormFill(FormFill&&) noexcept = default;
  FormFill& operator=(FormFill&& other) noexcept {
    handle_ = std::move(other.handle_);
    info_ = std::move(other.info_);
    return *this;
  }

  FPDF_FORMHANDLE get() const { return handle_.get(); }

 private:
  FormFill(std::unique_ptr<FPDF_FORMFILLINFO> info, FormHandle handle)
      : info_(std::move(info)), handle_(std::move(handle)) {}

  std::unique_ptr<FPDF_FORMFILLINFO> info_;  // declared first: destroyed after the handle
  FormHandle handle_;
};

}  // namespace velmo::pdfium
