// Form fields: filling one field through PDFium's form-fill interface, as a
// user typing or clicking would, and adding fillable fields where a flat form
// has its blank lines and boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velmo/edit_records/document_records.h"
#include "velmo/pdf/engine_doc.h"

class QPDF;

namespace velmo::doc {

inline constexpr const char* kFieldPrefix = "qz_field_";

// The current value of widget `index` of page `uid`, in the kind of `like`.
std::expected<edit::FieldValue, std::string> read_field_state(pdf::EngineDoc& doc, std::uint32_t uid,
                                                              std::uint32_t index, const edit::FieldValue& like);

// Fills the field and redraws the page; answers the value it had before.
std::expected<edit::FieldValue, std::string> set_field(pdf::EngineDoc& doc, std::uint32_t uid, std::uint32_t index,
                                                       const edit::FieldValue& value);

// A page uid's position in the document's page list; none when absent.
using PagePosition = std::function<std::optional<std::size_t>(std::uint32_t uid)>;

// One field per found place added to the objects of `qpdf`, named
// qz_field_<n> after the form's existing fields, with the form's fonts and
// each page's `Annots` extended. Error: "page not found" or libqpdf's text.
std::expected<void, std::string> add_field_objects(QPDF& qpdf, const std::vector<edit::FoundField>& fields,
                                                   const PagePosition& page_position);

// The document's bytes with one field per found place added, written whole;
// the open document is left as it is.
std::expected<std::string, std::string> bytes_with_fields(const pdf::EngineDoc& doc,
                                                        const std::vector<edit::FoundField>& fields);

// Adds one field per found place, named qz_field_<n> after the form's
// existing fields, by rewriting the document; answers how many were added.
std::expected<std::size_t, std::string> add_form_fields(pdf::EngineDoc& doc,
                                                        const std::vector<edit::FoundField>& fields);

}  // namespace velmo::doc
