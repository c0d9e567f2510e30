// The end of an incremental update: its objects in order, each encrypted when
// the file is, then a cross-reference section of the file's own kind (table
// or stream), the trailer chained to the file's previous section, startxref
// and %%EOF.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "velmo/markup/parse/file_structure.h"
#include "velmo/markup/pdfobj/pdf_object.h"

namespace velmo::markup {

struct UpdateBytes {
  std::string bytes;
  std::uint64_t xrefOffset = 0;  // of the new section, counted from "%PDF-"
  std::uint32_t maxObject = 0;   // the trailer's Size minus one
};

// `base` is the offset the update's first byte will have, from "%PDF-".
// Fails with "could not encrypt: …".
std::expected<UpdateBytes, std::string> write_update_objects(
    std::vector<std::pair<ObjectId, PdfObject>> objects, const FileStructure& file,
    std::uint64_t base);

}  // namespace velmo::markup
