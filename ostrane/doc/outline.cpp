/*
 * Bookmarks take two separate paths here. The navigation tree is walked live through PDFium
 * handles, while the editable tree is parsed from bytes that PDFium saves from the open document.
 * An edited tree goes through the object rewrite and comes back as new bytes, so the open document
 * itself is not changed. Each kind of tree has its own recursive conversion to JSON.
 */
#include "ostrane/doc/outline.h"

#include <set>

#include <nlohmann/json.hpp>

#include "ostrane/doc/object_rewrite.h"
#include "velmo/base/json/write.h"
#include "velmo/doc/outline_edit.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace ostrane::doc {
namespace {

using velmo::pdfium::Pdfium;

// Zero-based page index. PDFium answers a negative number when it finds no page; that is caught
// before the cast, which would turn -1 into 4294967295.
std::optional<std::uint32_t> dest_page(const Pdfium& pdf, FPDF_DOCUMENT document, FPDF_DEST dest) {
  if (!dest) return std::nullopt;
  const int index = pdf->FPDFDest_GetDestPageIndex(document, dest);
  if (index < 0) return std::nullopt;
  return static_cast<std::uint32_t>(index);
}

// A direct destination wins, and the action is not consulted even if that destination leads to no
// page. Other action types give no page: a remote go-to, for one, counts pages in another file.
std::optional<std::uint32_t> bookmark_page(const Pdfium& pdf, FPDF_DOCUMENT document, FPDF_BOOKMARK mark) {
  if (FPDF_DEST dest = pdf->FPDFBookmark_GetDest(document, mark)) return dest_page(pdf, document, dest);
  FPDF_ACTION action = pdf->FPDFBookmark_GetAction(mark);
  if (!action || pdf->FPDFAction_GetType(action) != PDFACTION_GOTO) return std::nullopt;
  return dest_page(pdf, document, pdf->FPDFAction_GetDest(document, action));
}

std::string bookmark_title(const Pdfium& pdf, FPDF_BOOKMARK mark) {
  return velmo::pdfium::get_text(
      [&](FPDF_WCHAR* buffer, unsigned long length) { return pdf->FPDFBookmark_GetTitle(mark, buffer, length); });
}

// Serves one read only: `seen` spans all levels, so a second walk from the same bookmark would
// come back empty.
struct BookmarkWalk {
  const Pdfium& pdf;
  FPDF_DOCUMENT document;
  // Bookmarks already read: a loop through First or Next would otherwise
  // repeat the same items at every level down to the depth limit.
  std::set<FPDF_BOOKMARK> seen;

  std::vector<BookmarkNode> chain(FPDF_BOOKMARK first, int depth) {
    std::vector<BookmarkNode> out;
    // The top level is depth 0, so 33 levels are read; an item on the last one gets no children.
    if (depth > kMaxBookmarkDepth) return out;
    for (FPDF_BOOKMARK mark = first; mark && out.size() < kMaxBookmarksPerChain;
         mark = pdf->FPDFBookmark_GetNextSibling(document, mark)) {
      // Ends the chain but keeps what it gathered. Skipping the item instead could circle forever,
      // since `out` would stop growing and never reach its limit. With 11 → 12 → 11, the result is
      // two items.
      if (!seen.insert(mark).second) break;
      BookmarkNode node{bookmark_title(pdf, mark), bookmark_page(pdf, document, mark), {}};
      node.children = chain(pdf->FPDFBookmark_GetFirstChild(document, mark), depth + 1);
      out.push_back(std::move(node));
    }
    return out;
  }
};

// Tests the optional, not the number, so the first page is written as 0 and only a missing page as
// null.
nlohmann::ordered_json page_json(const std::optional<std::uint32_t>& page) {
  return page ? nlohmann::ordered_json(*page) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json bookmark_json(const BookmarkNode& node) {
  nlohmann::ordered_json children = nlohmann::ordered_json::array();
  for (const BookmarkNode& child : node.children) children.push_back(bookmark_json(child));
  nlohmann::ordered_json out;
  out["title"] = node.title;
  out["page"] = page_json(node.page);
  out["children"] = std::move(children);
  return out;
}

nlohmann::ordered_json item_json(const OutlineItem& item) {
  nlohmann::ordered_json children = nlohmann::ordered_json::array();
  for (const OutlineItem& child : item.children) children.push_back(item_json(child));
  nlohmann::ordered_json out;
  out["id"] = item.id ? nlohmann::ordered_json(*item.id) : nlohmann::ordered_json(nullptr);
  out["title"] = item.title;
  out["page"] = page_json(item.page);
  out["open"] = item.open;
  out["children"] = std::move(children);
  return out;
}

}  // namespace

std::vector<BookmarkNode> read_outline(const Pdfium& pdf, FPDF_DOCUMENT document) {
  BookmarkWalk walk{pdf, document, {}};
  // A null parent asks PDFium for the first top-level bookmark.
  return walk.chain(pdf->FPDFBookmark_GetFirstChild(document, nullptr), 0);
}

std::expected<std::vector<OutlineItem>, std::string> load_outline_tree(const Pdfium& pdf, FPDF_DOCUMENT document,
                                                                       bool encrypted) {
  if (encrypted) return std::unexpected(protected_refusal("bookmarks"));
  auto saved = velmo::pdfium::save_document(pdf, document);
  if (!saved) return std::unexpected(saved.error());
  return velmo::doc::read_outline_tree(*saved, std::nullopt);
}

std::expected<std::string, std::string> outline_written(const Pdfium& pdf, FPDF_DOCUMENT document, bool encrypted,
                                                        const std::vector<OutlineItem>& items) {
  if (encrypted) return std::unexpected(protected_refusal("bookmarks"));
  // The text given here is put before libqpdf's own message, hence its closing colon and space.
  return rewrite_objects(pdf, document, "could not read the document structure: ",
                         [&](QPDF& qpdf) { return velmo::doc::replace_outline(qpdf, items); });
}

nlohmann::ordered_json bookmarks_json(const std::vector<BookmarkNode>& nodes) {
  // Made an array explicitly, because a default JSON value would write an empty list as null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const BookmarkNode& node : nodes) out.push_back(bookmark_json(node));
  return out;
}

nlohmann::ordered_json outline_items_json(const std::vector<OutlineItem>& items) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const OutlineItem& item : items) out.push_back(item_json(item));
  return out;
}

}  // namespace ostrane::doc
