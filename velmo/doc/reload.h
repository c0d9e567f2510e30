// Putting a document rewritten at object level back in place of the open
// PDFium document, with the same pages, uids and labels.
#pragma once

#include <expected>
#include <cstdint>
#include <string>
#include <vector>

#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

inline constexpr const char* kLostPages = "the edited document lost pages";

// Ends a text edit in progress without a history step first. The pages
// `changed` names get their sizes read again and new revisions; every page
// does when it names none. On failure the old document stays.
std::expected<void, std::string> reload_document_bytes(pdf::DocumentRecord& doc, std::string bytes,
                                                       std::vector<std::uint32_t> changed = {});

// Puts a loaded document with the same pages in place of the open one, with
// its own form handle; the page list, sizes and revisions stay as they are.
void replace_document(pdf::DocumentRecord& doc, pdfium::Document replacement);

// The current time in UTC as a PDF date: D:YYYYMMDDHHmmSSZ.
std::string pdf_date_now();

}  // namespace velmo::doc
