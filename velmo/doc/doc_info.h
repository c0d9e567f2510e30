// The title, author, subject and keywords of the open document, written into
// its information dictionary and, when the file carries an XMP packet, into
// that packet too. The file is rewritten at object level and loaded back in
// place of the open document. Engine thread only.
#pragma once

#include <expected>
#include <string>

#include <qpdf/QPDF.hh>

#include "velmo/edit_records/marks_records.h"
#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

inline constexpr const char* kDetailsOfProtectedPdf =
    "This PDF is password protected, so Velmo can't change its details. Remove the password (Protect with a "
    "password), save, open it again, then change them.";

inline constexpr const char* kUnreadableDocument = "could not read the document: ";

// The four details written into a file read with libqpdf: the information
// dictionary (made when missing) and the XMP packet when it is UTF-8 text.
std::expected<void, std::string> write_doc_details(QPDF& qpdf, const edit::DocInfo& details);

std::expected<void, std::string> set_doc_info(pdf::EngineDoc& doc, const edit::DocInfo& info);

}  // namespace velmo::doc
