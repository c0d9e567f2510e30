// What the incremental writer needs to know of a file's bytes that the PDF
// reader does not say: where "%PDF-" starts and where the last
// cross-reference section is, read from the file's tail.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace velmo::markup {

// Position of the first "%PDF-", or none.
std::optional<std::uint64_t> find_pdf_header(std::span<const std::uint8_t> bytes);

struct LastXref {
  std::uint64_t offset = 0;  // the number after the last "startxref", from the header
  bool stream = false;       // a cross-reference stream rather than a table
};
// None when the tail names no cross-reference section inside the file.
std::optional<LastXref> find_last_xref(std::span<const std::uint8_t> bytes,
                                       std::uint64_t header_offset);

}  // namespace velmo::markup
