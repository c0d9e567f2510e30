// The open document at the object level, for the operations that rebuild
// part of its object graph: saved from PDFium, read with libqpdf, changed,
// written out whole and loaded back (reload_document_bytes).
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

struct ObjectDocument {
  std::string saved;  // the bytes libqpdf reads from; kept for as long as it
  std::unique_ptr<QPDF> qpdf;
};

// Saved file bytes read with libqpdf. Errors: `unreadable` and libqpdf's message.
std::expected<ObjectDocument, std::string> read_object_document(
    std::string saved, const std::optional<std::string>& password,
    std::string_view unreadable = "could not read the document structure: ");

// The PDFium document saved whole and read with libqpdf. Errors: PDFium's
// text, or "could not read the document structure: " and libqpdf's message.
std::expected<ObjectDocument, std::string> open_object_document(const pdf::DocumentRecord& doc);

// The whole document written anew. With `keep_stream_bytes` every stream is
// written with the bytes and filters it has, new ones uncompressed.
std::expected<std::string, std::string> write_object_document(ObjectDocument& document,
                                                              bool keep_stream_bytes = false);

// A real in its shortest single-precision form.
QPDFObjectHandle pdf_real(float value);

}  // namespace velmo::doc
