// Values read by libqpdf as our object values and back. Reading keeps
// references as references; writing back gives libqpdf handles whose
// references name objects of the given file.
#pragma once

#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "velmo/markup/pdfobj/pdf_object.h"

namespace velmo::markup {

// The value itself (an indirect object's contents); values nested inside it
// that are indirect become references. A stream keeps its dictionary only:
// its data is never copied. Nesting past 256 levels becomes null.
PdfObject from_qpdf(QPDFObjectHandle value);
// Like from_qpdf, but an indirect value itself becomes its reference.
PdfObject from_qpdf_value(QPDFObjectHandle value);
// A direct libqpdf value; references become references into `file`.
QPDFObjectHandle to_qpdf(const PdfObject& value, QPDF& file);

ObjectId object_id_of(QPDFObjectHandle indirect);

// A stream's data with its filters undone; empty when it cannot be decoded.
std::string decoded_stream_text(QPDFObjectHandle stream);

}  // namespace velmo::markup
