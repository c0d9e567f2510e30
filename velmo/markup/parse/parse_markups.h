// Reading a drawing's markups, sheet scales, page frames and structure out
// of the bytes of a PDF file. Never runs on the main thread; several calls
// may run at once.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velmo/markup/parse/file_records.h"
#include "velmo/markup/records.h"
#include "velmo/markup/store.h"

namespace velmo::markup {

struct ParsedMarkups {
  std::shared_ptr<const FileStructure> structure;
  std::vector<PageFrame> frames;  // per page
  std::vector<Markup> markups;    // reading order, ids 1, 2, 3 …
  // Per page: indexes into Annots of the annotations the app draws itself.
  std::vector<std::vector<std::uint64_t>> hidden;
  std::vector<std::optional<Scale>> scales;     // per page
  std::vector<std::vector<Viewport>> viewports;  // per page, the app's own left out
  std::optional<WriteBlock> writeBlock;
  // The file's bytes, for files up to 256 MiB.
  std::shared_ptr<const std::vector<std::uint8_t>> fileBytes;
};

inline constexpr std::uint64_t max_kept_file_bytes = 268'435'456;

// Fails with "not a PDF", "could not read the PDF structure: …", "page tree
// mismatch (found vs expected)", "page (n, g): …" or "the PDF has no catalog".
std::expected<ParsedMarkups, std::string> parse_markups(
    std::span<const std::uint8_t> bytes, const std::optional<std::string>& password,
    std::optional<std::size_t> expected_pages);

}  // namespace velmo::markup
