// The markup reader on any file: opened with no password and with the one
// the corpus's encrypted files use. A file it reads gives one record of
// every per-page list for each page and markups numbered from 1 in order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "velmo/markup/parse/file_structure.h"
#include "velmo/markup/parse/parse_markups.h"

using velmo::fuzz::require;

namespace {

void read_with(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password) {
  auto parsed = velmo::markup::parse_markups(bytes, password, std::nullopt);
  if (!parsed) {
    require(!parsed.error().empty(), "a file refused without a message");
    return;
  }
  const std::size_t pages = parsed->frames.size();
  require(parsed->scales.size() == pages && parsed->viewports.size() == pages && parsed->hidden.size() == pages,
          "per-page lists of different lengths");
  require(parsed->structure && parsed->structure->pages.size() == pages, "page records and frames differ");
  for (std::size_t i = 0; i < parsed->markups.size(); ++i) {
    require(parsed->markups[i].id == i + 1, "markup ids out of order");
    require(parsed->markups[i].page < pages, "a markup on a page the file does not have");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  read_with(bytes, std::nullopt);
  read_with(bytes, std::string("pw"));
  return 0;
}
