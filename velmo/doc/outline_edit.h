// The document's bookmarks (the PDF outline): read as a tree with the object
// number of each bookmark, and replaced as a whole by a new tree. Bookmarks
// that keep their page keep their old destination or action.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <qpdf/QPDF.hh>

#include "velmo/edit_records/document_records.h"
#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

// The outline of document bytes; a bookmark met a second time (a loop in
// the file) is not followed again.
std::expected<std::vector<edit::OutlineItem>, std::string> read_outline_tree(std::string_view bytes,
                                                                             const std::optional<std::string>& password);

// Replaces the outline of a file read with libqpdf (none for an empty list).
std::expected<void, std::string> replace_outline(QPDF& qpdf, const std::vector<edit::OutlineItem>& items);

// Replaces the outline (none for an empty list) and reloads the document.
std::expected<void, std::string> set_outline(pdf::EngineDoc& doc, const std::vector<edit::OutlineItem>& items);

nlohmann::ordered_json outline_item_json(const edit::OutlineItem& item);

}  // namespace velmo::doc
