// The bookmark tree of a PDF file read at object level, with each item's
// object number, so that an edited tree can be written back over it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmo::pdf {
struct EngineDoc;
}

namespace velmo::files {

inline constexpr std::string_view kProtectedBookmarks =
    "This PDF is password protected, so Velmo can't change its bookmarks yet.";

struct OutlineNode {
  std::uint32_t id = 0;  // object number of the item's dictionary
  std::string title;
  std::optional<std::uint32_t> page;
  bool open = false;
  std::vector<OutlineNode> children;
};

// Broken structures shorten the tree; only an unreadable file fails, with
// "could not read the document structure: " and the reader's text.
std::expected<std::vector<OutlineNode>, std::string> read_outline_tree(std::string_view bytes);

nlohmann::ordered_json outline_tree_json(const std::vector<OutlineNode>& nodes);

// On the engine thread: the open document saved whole and read back.
std::expected<std::vector<OutlineNode>, std::string> outline_tree_job(pdf::EngineDoc& doc);

}  // namespace velmo::files
