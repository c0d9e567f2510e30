// The bytes a full save writes (the engine's document bytes, then the
// session's markups as an incremental update) and bringing the session in
// line with the file once it is written.
//
// Writing the update and relinking markups to their annotations belong to the
// markup storage; they reach the save through `MarkupFileSteps`.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velmo/markup/measure.h"
#include "velmo/markup/session.h"
#include "velmo/base/temp_file.h"

namespace velmo::pdf {

using files::ByteParts;

using PageLabels = std::vector<std::optional<std::string>>;

struct MarkupFileSteps {
  // Reads `doc_bytes` (the engine's save, holding none of the app's own
  // markups) and writes every markup of the session as an incremental update
  // that starts at `start` (counted from the PDF header). None: nothing to
  // add. Errors are the reader's or the writer's text; a reader failure is
  // told apart by starting with "read: ".
  using WriteUpdate = std::function<std::expected<std::optional<std::vector<std::uint8_t>>, std::string>(
      markup::DocSession& session, std::span<const std::uint8_t> doc_bytes,
      const std::optional<std::string>& password, const std::optional<PageLabels>& labels, markup::Units units,
      std::uint64_t start)>;
  // Reads the written file and links each markup of the session (and every
  // copy in its history) to its annotation there, unlinking the rest; stores
  // the file structure and the saved markups. Error: the reader's text; the
  // session is then unchanged.
  using Relink = std::function<std::expected<void, std::string>(markup::DocSession& session,
                                                                std::span<const std::uint8_t> written)>;
  // The texts of the file's markups, for the check of a redacted file: for
  // each markup in order its text, subject and comment, then the text of
  // each reply. Error: the reader's text (the check then searches none).
  using MarkupTexts = std::function<std::expected<std::vector<std::string>, std::string>(
      std::span<const std::uint8_t> file, const std::optional<std::string>& password, std::size_t page_count)>;
  WriteUpdate write_update;
  Relink relink;
  MarkupTexts markup_texts;  // may be empty: no markup texts are searched
};

// Until the markup storage is wired in: a session without markups needs no
// update and no relinking; one with markups is refused with a clear text.
MarkupFileSteps markups_not_wired();

// Where the PDF header starts in `bytes` (0 when it is not found).
std::uint64_t pdf_header_offset(std::span<const std::uint8_t> bytes);

struct SavedBytes {
  std::vector<std::uint8_t> update;  // empty: the document bytes alone
  bool separator = false;            // one line feed between the two
};

// The update and the separator; `parts(doc)` gives the list to write.
std::expected<SavedBytes, std::string> build_saved_bytes(markup::DocSession& session,
                                                         std::span<const std::uint8_t> doc_bytes,
                                                         const std::optional<std::string>& password,
                                                         const std::optional<PageLabels>& labels,
                                                         markup::Units units, const MarkupFileSteps& steps);
ByteParts saved_parts(std::span<const std::uint8_t> doc_bytes, const SavedBytes& saved);

// Relinks the markups and records the saved state: saved markups, scales and
// page list, the journal's saved position, fingerprint, spare copy (files up
// to 256 MiB) and path.
std::expected<void, std::string> verify_saved_file(markup::DocSession& session, std::vector<std::uint8_t> written,
                                                   const std::string& target, const MarkupFileSteps& steps);

}  // namespace velmo::pdf
