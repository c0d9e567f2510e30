// Reading a drawing's markups after it opened: the body of the thread that
// `open_pdf` starts for each document opened with markups.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/markup/session.h"

namespace velmo::markup {

// What the job takes from the markup reader of a file.
struct MarkupFileContents {
  std::vector<Markup> markups;  // ascending id
  std::vector<std::vector<std::uint32_t>> own_annots;  // per page: annotation indexes that are our markups
  std::vector<std::optional<Scale>> scales;            // per page
  std::vector<std::vector<Viewport>> viewports;        // per page
  std::vector<PageBox> boxes;                          // per page; none keeps the session's
  std::shared_ptr<const FileStructure> structure;
  std::optional<WriteBlock> write_block;
};

using MarkupReader = std::function<std::expected<MarkupFileContents, std::string>(
    std::span<const std::uint8_t> bytes, const std::optional<std::string>& password,
    std::size_t page_count)>;

// A reader that finds no markups and empty lists, so the engine hides none of
// the file's annotations: the job's default, for tests of the job itself.
std::expected<MarkupFileContents, std::string> read_no_markups(
    std::span<const std::uint8_t> bytes, const std::optional<std::string>& password,
    std::size_t page_count);

// The markups, page frames and structure that parse_markups reads from the
// file's annotations, in the form the job keeps them.
std::expected<MarkupFileContents, std::string> read_file_markups(
    std::span<const std::uint8_t> bytes, const std::optional<std::string>& password,
    std::size_t page_count);

// (page index, new revision) for every page whose hidden annotations changed.
using RevisionChanges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct LoadJob {
  std::uint32_t doc = 0;
  std::string path;
  std::optional<std::string> password;
  std::size_t page_count = 0;
  SessionMap* sessions = nullptr;  // the app state's; it outlives every job
  MarkupReader read_markups = read_no_markups;  // open_pdf sets read_file_markups
  // Tells the engine which annotations are markups and waits for its answer.
  std::function<std::expected<RevisionChanges, std::string>(
      std::uint32_t doc, std::vector<std::vector<std::uint32_t>> lists)>
      markups_loaded;
  // Emits "markups-ready" to the page; a failure to deliver is ignored.
  std::function<void(const nlohmann::ordered_json& payload)> emit_ready;
  // Test builds only: while a named pipe is at this path, the load waits
  // until the pipe has been written and closed before it reads the file.
  std::optional<std::string> test_hold;
};

// Reads the file, fills the document's store (or marks its load failed) and
// tells the engine and the page. A document closed meanwhile is left alone
// and gets no event. Runs on a plain thread of its own.
void load_markups_job(LoadJob job);

// Replaces the store's contents with what was read from the file, and the
// session's spare copy with the bytes read (none: the file is read again when
// a save needs it); ready.
void fill_store(DocSession& session, MarkupFileContents contents, Fingerprint fingerprint,
                std::optional<std::vector<std::uint8_t>> spare_copy = std::nullopt);

nlohmann::ordered_json markups_ready_json(std::uint32_t doc, const RevisionChanges& changed);

}  // namespace velmo::markup
