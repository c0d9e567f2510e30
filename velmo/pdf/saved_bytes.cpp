/*
 * Builds the pieces of a full save and updates the session afterwards. build_saved_bytes asks the
 * markup step for an update placed after the document bytes, saved_parts lists the pieces in
 * writing order, and verify_saved_file runs once the file is in place.
 */
#include "velmo/pdf/saved_bytes.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "velmo/markup/fingerprint.h"

namespace velmo::pdf {

namespace {
constexpr std::uint64_t kSpareCopyLimit = 268'435'456;
constexpr std::string_view kNotWired = "Velmo can't write markups into a file saved in full yet.";
constexpr std::string_view kReaderPrefix = "read: ";

bool has_markups(const markup::DocSession& session) { return !session.store.markups.empty(); }
}  // namespace

// markup_texts is left empty, which callers must allow for.
MarkupFileSteps markups_not_wired() {
  MarkupFileSteps steps;
  steps.write_update = [](markup::DocSession& session, std::span<const std::uint8_t>,
                          const std::optional<std::string>&, const std::optional<PageLabels>&, markup::Units,
                          std::uint64_t) -> std::expected<std::optional<std::vector<std::uint8_t>>, std::string> {
    if (has_markups(session)) return std::unexpected(std::string(kNotWired));
    return std::nullopt;
  };
  steps.relink = [](markup::DocSession& session, std::span<const std::uint8_t>) -> std::expected<void, std::string> {
    if (has_markups(session)) return std::unexpected(std::string(kNotWired));
    return {};
  };
  return steps;
}

// A header after 3 stray bytes gives 3. A result of 0 means either at the very start or not found.
std::uint64_t pdf_header_offset(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kHeader = "%PDF-";
  const auto found = std::search(bytes.begin(), bytes.end(), kHeader.begin(), kHeader.end());
  return found == bytes.end() ? 0 : static_cast<std::uint64_t>(found - bytes.begin());
}

std::expected<SavedBytes, std::string> build_saved_bytes(markup::DocSession& session,
                                                         std::span<const std::uint8_t> doc_bytes,
                                                         const std::optional<std::string>& password,
                                                         const std::optional<PageLabels>& labels,
                                                         markup::Units units, const MarkupFileSteps& steps) {
  // A block matters only when there are markups to write; without them the save goes on.
  if (session.write_block && has_markups(session))
    return std::unexpected(session.write_block->copyReason.value_or(session.write_block->reason));
  SavedBytes saved;
  saved.separator = doc_bytes.empty() || (doc_bytes.back() != '\n' && doc_bytes.back() != '\r');
  // Offsets count from the header, not from the first byte. 1000 bytes ending in 'F' with the
  // header at 10 give 1000 + 1 - 10 = 991.
  const std::uint64_t start = doc_bytes.size() + (saved.separator ? 1 : 0) - pdf_header_offset(doc_bytes);
  auto update = steps.write_update(session, doc_bytes, password, labels, units, start);
  if (!update) {
    std::string_view text = update.error();
    if (text.starts_with(kReaderPrefix)) {
      text.remove_prefix(kReaderPrefix.size());
      return std::unexpected(fmt::format("Velmo couldn't read back the pages it wrote: {}", text));
    }
    return std::unexpected(update.error());
  }
  // A fresh value drops the separator flag too, so the document bytes are written with nothing
  // added.
  if (!*update || (*update)->empty()) return SavedBytes{};
  saved.update = std::move(**update);
  return saved;
}

// The parts are views, so doc_bytes and `saved` must outlive them. The line feed is static for the
// same reason.
ByteParts saved_parts(std::span<const std::uint8_t> doc_bytes, const SavedBytes& saved) {
  static constexpr std::uint8_t kLineFeed[] = {'\n'};
  if (saved.update.empty()) return {doc_bytes};
  ByteParts parts{doc_bytes};
  if (saved.separator) parts.push_back(std::span<const std::uint8_t>(kLineFeed));
  parts.push_back(saved.update);
  return parts;
}

std::expected<void, std::string> verify_saved_file(markup::DocSession& session, std::vector<std::uint8_t> written,
                                                   const std::string& target, const MarkupFileSteps& steps) {
  // Relinking goes first because its failure leaves the session unchanged; nothing below may be
  // recorded before it succeeds.
  if (auto relinked = steps.relink(session, written); !relinked)
    return std::unexpected(fmt::format("the saved file couldn't be read back: {}", relinked.error()));
  markup::MarkupStore& store = session.store;
  session.file_sheet_scales = store.sheet_scales;
  session.file_page_uids = session.page_uids;
  store.saved = store.cursor;
  // Must run before `written` is moved into the spare copy.
  session.fingerprint = markup::fingerprint_of(written);
  // A file of exactly the limit is still kept. A larger one clears the old copy, which would
  // otherwise stand for contents that are no longer in the file.
  if (written.size() <= kSpareCopyLimit) session.spare_copy = std::move(written);
  else session.spare_copy.reset();
  session.path = target;
  return {};
}

}  // namespace velmo::pdf
