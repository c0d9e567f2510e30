// Flattening: PDFium draws every visible annotation and form field into its
// page's content; the links, which PDFium's flattening drops with the rest of
// the annotation list, are taken aside first and put back afterwards.
#pragma once

#include <expected>
#include <string>

#include "ostrane/session/doc_session.h"

namespace ostrane::doc {

std::expected<void, std::string> flatten_page_annots(pdf::DocSession& session);

}  // namespace ostrane::doc
