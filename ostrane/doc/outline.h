// The document's bookmarks: the navigation tree read through PDFium, the
// editable tree read from the file's objects (each item with its object
// number and open state), and the writing of an edited tree.
#pragma once

#include <nlohmann/json.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "velmo/edit_records/document_records.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace ostrane::doc {

// Navigation entries are read at nesting depths 0 to 32 and at most this many
// from one chain of siblings.
inline constexpr int kMaxBookmarkDepth = 32;
inline constexpr std::size_t kMaxBookmarksPerChain = 10'000;

struct BookmarkNode {
  std::string title;
  std::optional<std::uint32_t> page;
  std::vector<BookmarkNode> children;
};

using velmo::edit::OutlineItem;

// Never fails; a bookmark met a second time (a loop in the file) ends its chain.
std::vector<BookmarkNode> read_outline(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document);

// The editable tree; refused for a password-protected document.
std::expected<std::vector<OutlineItem>, std::string> load_outline_tree(const velmo::pdfium::Pdfium& pdf,
                                                                       FPDF_DOCUMENT document, bool encrypted);

// The document's bytes with its outline replaced by `items` (no outline for
// an empty list). Items that keep their id and page keep their destination or
// action as it was. The caller loads the bytes in place of the document.
std::expected<std::string, std::string> outline_written(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                        bool encrypted, const std::vector<OutlineItem>& items);

// [{title, page, children}]
nlohmann::ordered_json bookmarks_json(const std::vector<BookmarkNode>& nodes);
// [{id, title, page, open, children}]
nlohmann::ordered_json outline_items_json(const std::vector<OutlineItem>& items);

}  // namespace ostrane::doc
