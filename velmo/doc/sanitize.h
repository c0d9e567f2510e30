// Removing hidden information: what the user ticked of comments, attached
// files, document details and metadata, scripts and actions that run or
// send something, bookmarks, form fields, content beyond the crop and
// invisible text. First the pages on the live PDFium document, then the
// object structure through libqpdf, after which the document is reloaded.
#pragma once

#include <expected>
#include <optional>
#include <set>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "velmo/doc/pages.h"
#include "velmo/edit_records/marks_records.h"
#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

inline constexpr const char* kEncryptedNoClean =
    "This PDF is password protected, so Velmo can't clean it. Remove the password (Protect with a password), save, "
    "open it again, then remove hidden information.";

std::expected<void, std::string> remove_hidden_info(pdf::EngineDoc& doc, const edit::Sanitize& options);
// The same on any program's document; `signatures` names the stamps that are
// signatures or initials.
std::expected<void, std::string> remove_hidden_info(pdf::DocumentRecord& doc, const edit::Sanitize& options,
                                                    const std::set<std::string>& signatures);

// The pieces the PDF editor's own removal runs too.

// Annotations other than links, form widgets and those named in `keep`.
void remove_comments(const pdfium::Pdfium& pdf, FPDF_PAGE page, const std::set<std::string>& keep);

// Top-level page objects that are invisible text (with `invisible_text`) or
// lie wholly outside `visible` (with `outside_crop`); a form object stays or
// goes as a whole.
void remove_page_objects(const pdfium::Pdfium& pdf, FPDF_PAGE page, const edit::Sanitize& options, const Box& visible);

// Whether a stream's dictionary loses an unsafe `Next` as a dictionary does.
enum class StreamNext { kept, removed };

// The document-level keys of metadata, scripts and bookmarks, from the
// trailer, every dictionary and the catalog; unsafe action objects become
// null. libqpdf's exceptions pass through.
void remove_hidden_structure(QPDF& qpdf, const edit::Sanitize& options, StreamNext stream_next);

// An action that goes to an embedded file, launches a program, plays media,
// runs a script, imports or submits form data. References are followed.
bool is_unsafe_action(QPDFObjectHandle object);

// Whether `key` of the dictionary holds an unsafe action: a reference counts
// when it names one of `unsafe`, a direct value by its own content.
bool dict_has_unsafe_action(const std::set<QPDFObjGen>& unsafe, QPDFObjectHandle dictionary, const std::string& key);

// The identifier a reference holds; none for any other value.
std::optional<QPDFObjGen> object_ref(QPDFObjectHandle object);

}  // namespace velmo::doc
