// What both programs keep about one open document on the engine thread: the
// loaded PDFium document with its form and the fonts loaded into it, the
// whole-document copies the history goes back to, the page list with its
// uids and revisions, how the file was opened and what its next save applies.
// Each program's own record of a document derives from it, so the shared
// document code works on either directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velmo/pdf/doc_save_state.h"
#include "velmo/pdf/page_entry.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/snapshots.h"

namespace velmo::pdf {

struct DocumentRecord {
  DocumentRecord(const pdfium::Pdfium& library, pdfium::Document doc, SnapshotList snapshot_list,
                 std::string author)
      : pdf(library),
        document(std::move(doc)),
        snapshots(std::move(snapshot_list)),
        annotation_author(std::move(author)) {}
  DocumentRecord(const DocumentRecord&) = delete;
  DocumentRecord& operator=(const DocumentRecord&) = delete;
  virtual ~DocumentRecord() = default;

  // Lets go of the pages a program keeps open beyond one call (a page kept
  // for drawing, a text edit in progress), before the document is rewritten
  // or replaced.
  virtual void release_open_pages() {}

  // The library the document was loaded with, for jobs on the document.
  const pdfium::Pdfium& pdf;
  // Declared before the rest so that it is released last: everything below
  // (and all a derived record adds) may hold pages or handles of it.
  pdfium::Document document;
  // Held when PDFium reports an interactive form.
  std::optional<pdfium::FormFill> form;
  // Fonts loaded into this document, by key; they belong to the PDFium
  // document and go when it is replaced.
  std::map<std::string, pdfium::Font> fonts;
  SnapshotList snapshots;

  std::filesystem::path path;
  std::optional<std::string> password;  // the one the document was opened with
  bool encrypted = false;
  std::vector<PageEntry> pages;
  std::uint32_t next_page_uid = 1;
  std::uint32_t revision = 0;  // page revisions take their numbers from it
  DocSaveState save;
  // Written as the author of the annotations the program places.
  std::string annotation_author;

  FPDF_DOCUMENT handle() const { return document.get(); }
  FPDF_FORMHANDLE form_handle() const { return form ? form->get() : nullptr; }
};

}  // namespace velmo::pdf
