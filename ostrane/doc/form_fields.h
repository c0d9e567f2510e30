// The form fields of a page with their values, and the places in a flat
// form that could become fields.
#pragma once

#include <nlohmann/json.hpp>
#include <expected>
#include <string>
#include <vector>

#include "ostrane/text/page_chars.h"
#include "velmo/doc/field_detect.h"

namespace ostrane::doc {

using velmo::doc::FieldInfo;
using velmo::edit::FoundField;

// A document without a form (no form handle) lists nothing, for any uid.
std::expected<std::vector<FieldInfo>, std::string> list_page_fields(const velmo::pdfium::Pdfium& pdf,
                                                                    FPDF_DOCUMENT document, FPDF_FORMHANDLE form,
                                                                    text::PageUids pages, std::uint32_t uid);

// Boxes and lines to write on and boxes to tick, pages in order; a page that
// cannot be loaded contributes nothing.
std::vector<FoundField> detect_form_fields(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                           text::PageUids pages);

nlohmann::ordered_json field_list_json(const std::vector<FieldInfo>& fields);
nlohmann::ordered_json found_fields_json(const std::vector<FoundField>& fields);

}  // namespace ostrane::doc
