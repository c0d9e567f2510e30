// Encrypting the strings and streams of one new object of an update with the
// file's standard security handler, the way the file's own objects are.
#pragma once

#include <expected>
#include <string>

#include "velmo/markup/parse/file_structure.h"
#include "velmo/markup/pdfobj/pdf_object.h"

namespace velmo::markup {

// Every string and stream data of the object, encrypted for its number and
// generation: RC4 or AES-128 with the per-object key (revisions 2 to 4), or
// AES-256 with the file key (revisions 5 and 6).
std::expected<PdfObject, std::string> encrypt_object(const FileEncryption& encryption, ObjectId id,
                                                     const PdfObject& object);

}  // namespace velmo::markup
