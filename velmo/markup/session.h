// The command side's state of one open drawing, and the map that holds the
// sessions of all open drawings behind one lock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velmo/markup/parse/file_records.h"
#include "velmo/markup/store.h"

namespace velmo::markup {

// Size and SHA-256 of the file's last 65,536 bytes: tells whether the file on
// disk changed since it was opened.
struct Fingerprint {
  std::uint64_t length = 0;
  std::array<std::uint8_t, 32> sha256{};
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

struct DocSession {
  std::string path;  // "<new pages>" for a document built from copied pages
  std::optional<std::string> password;
  std::vector<std::uint32_t> page_uids;       // page order
  std::vector<std::uint32_t> file_page_uids;  // as the file stores them
  MarkupStore store;                          // markups, scales, viewports, history
  std::vector<std::optional<Scale>> file_sheet_scales;
  std::optional<WriteBlock> write_block;
  std::optional<std::string> guard;  // why page changes must go to a new file
  std::optional<Fingerprint> fingerprint;
  std::shared_ptr<const FileStructure> structure;  // none until read, or when unreadable
  std::optional<std::vector<std::uint8_t>> spare_copy;  // the file's bytes as last read or written
  WrittenMarkups stored_markups;                        // as the file stores them, by id
  bool content_dirty = false;        // page content differs from the saved file
  bool redo_content_dropped = false; // the document history's redo list must be emptied too
  bool pages_changed = false;        // the next save writes the file in full
  // Annotations are written without the private dictionary (set once page
  // edits have brought their markup changes in).
  bool no_private_dict = false;
  // Threads that drawing and writing many markups may use at most (0: one
  // per core). Tests set 1 to get the single-threaded answer to compare.
  std::size_t work_threads = 0;
};

DocSession new_doc_session(std::string path, std::optional<std::string> password,
                           std::size_t page_count);

// One page's markup data, as it travels when pages are copied: kinds other
// than `other`, in list order.
using PageMarkupBundle = PageMarkups;
std::optional<PageMarkupBundle> markups_for_pages(const DocSession& session, std::uint32_t uid);

// The private session of a document made of copied pages: one page per
// bundle, its markups renumbered 1, 2, … in order but keeping their display
// numbers, every link to the source file cut so the writer makes them anew.
DocSession new_pages_session(std::vector<PageMarkupBundle> bundles);

// Document id → session. Held only around lookups and changes, never across
// an engine round trip or file work.
struct SessionMap {
  std::mutex lock;
  std::map<std::uint32_t, DocSession> docs;
};

// The session of an open document, or null; the caller holds the lock.
DocSession* find_session(SessionMap& map, std::uint32_t doc);

inline constexpr std::string_view closed_text = "document is closed";

}  // namespace velmo::markup
