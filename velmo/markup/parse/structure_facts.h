// Facts of a file loaded by libqpdf that an incremental update is built on:
// the security handler it was decrypted with and the highest object number
// in use.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include "velmo/markup/parse/file_structure.h"

namespace velmo::markup {

// None when the file is not encrypted or libqpdf could not name its methods.
std::optional<FileEncryption> decryption_used(QPDF& qpdf, QPDFObjectHandle trailer);

std::uint32_t highest_object(const std::map<QPDFObjGen, QPDFXRefEntry>& xref, QPDFObjectHandle trailer);

}  // namespace velmo::markup
