// The markups of an open drawing as the bytes of one incremental update:
// only what changed since the file was last read or written, then the
// cross-reference section and trailer. The writer never reads the file: it
// works from the records the reader made.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "velmo/markup/measure.h"
#include "velmo/markup/parse/file_structure.h"

namespace velmo::markup {

struct UpdateInput {
  std::shared_ptr<const FileStructure> structure;
  std::span<const PageFrame> frames;
  std::span<const Markup> markups;  // sorted by id
  const WrittenMarkups* written = nullptr;
  std::span<const std::optional<Scale>> scales;      // per page, now
  std::span<const std::optional<Scale>> fileScales;  // per page, as the file has them
  Units units;
  // Offset of the update's first byte, counted from "%PDF-".
  std::uint64_t base = 0;
  // One optional label per page; only the full save writes labels.
  std::optional<std::vector<std::optional<std::string>>> labels;
  bool noPrivate = false;
};

struct UpdateOutput {
  std::string bytes;
  std::vector<std::pair<std::size_t, PageRec>> pages;  // page index → its record now
  std::map<std::uint32_t, AnnotOrigin> origins;        // markup id → its new origin
  std::map<std::pair<std::uint32_t, std::size_t>, ObjectId> replyObjects;  // (markup id, reply index)
  std::uint64_t xrefOffset = 0;
  std::uint32_t maxObject = 0;
};

// None when nothing needs writing. Fails with "markup on a missing page" or
// "could not encrypt: …".
std::expected<std::optional<UpdateOutput>, std::string> write_incremental_update(const UpdateInput& input);

}  // namespace velmo::markup
