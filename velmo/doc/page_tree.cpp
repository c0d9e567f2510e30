#include "velmo/doc/page_tree.h"

#include <cmath>

#include "velmo/doc/object_document.h"
#include "velmo/doc/reload.h"

namespace velmo::doc {
namespace {

inline constexpr const char* kPagesChangedInRewrite = "the rewritten page tree does not hold the same pages";

struct TreeNode {
  QPDFObjectHandle object;
  long long pages = 1;
};

// Groups `level` under new /Pages nodes of at most kPageTreeFanOut kids each,
// until no more than that many are left for the root.
std::vector<TreeNode> group_under_nodes(QPDF& qpdf, std::vector<TreeNode> level) {
  while (level.size() > kPageTreeFanOut) {
    std::vector<TreeNode> parents;
    parents.reserve((level.size() + kPageTreeFanOut - 1) / kPageTreeFanOut);
    for (std::size_t first = 0; first < level.size(); first += kPageTreeFanOut) {
      TreeNode parent{qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary()), 0};
      QPDFObjectHandle kids = QPDFObjectHandle::newArray();
      const std::size_t end = std::min(level.size(), first + kPageTreeFanOut);
      for (std::size_t k = first; k < end; ++k) {
        kids.appendItem(level[k].object);
        level[k].object.replaceKey("/Parent", parent.object);
        parent.pages += level[k].pages;
      }
      parent.object.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
      parent.object.replaceKey("/Kids", kids);
      parent.object.replaceKey("/Count", QPDFObjectHandle::newInteger(parent.pages));
      parents.push_back(std::move(parent));
    }
    level = std::move(parents);
  }
  return level;
}

// The document's pages written in the new order under a balanced tree.
std::expected<std::string, std::string> written_in_order(const pdf::EngineDoc& doc, const std::vector<int>& from) {
  auto document = open_object_document(doc);
  if (!document) return std::unexpected(document.error());
  try {
    QPDF& qpdf = *document->qpdf;
    // Boxes, resources and turns that pages take from the nodes above them
    // are written into the pages first: those nodes are left behind.
    qpdf.pushInheritedAttributesToPage();
    const std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
    if (pages.size() != from.size()) return std::unexpected(std::string(kPagesChangedInRewrite));
    std::vector<TreeNode> leaves;
    leaves.reserve(from.size());
    for (int index : from) leaves.push_back({pages.at(static_cast<std::size_t>(index)), 1});
    QPDFObjectHandle root = qpdf.getRoot().getKey("/Pages");
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    for (auto& node : group_under_nodes(qpdf, std::move(leaves))) {
      node.object.replaceKey("/Parent", root);
      kids.appendItem(node.object);
    }
    root.replaceKey("/Kids", kids);
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(from.size())));
    qpdf.updateAllPagesCache();
  } catch (const std::exception& e) {
    return std::unexpected(std::string("could not rewrite the page tree: ") + e.what());
  }
  return write_object_document(*document);
}

bool same_size(std::pair<float, float> got, const pdf::PageEntry& entry) {
  return std::fabs(got.first - entry.w) < 0.01f && std::fabs(got.second - entry.h) < 0.01f;
}

}  // namespace

std::expected<void, std::string> rewrite_page_order(pdf::EngineDoc& doc, const std::vector<int>& from) {
  auto bytes = written_in_order(doc, from);
  if (!bytes) return std::unexpected(bytes.error());
  auto loaded = pdfium::load_document(doc.pdf, std::move(*bytes), doc.password);
  if (!loaded) return std::unexpected(loaded.error().text);
  // The new document must show the very pages of the old one in the new
  // order before it takes the old one's place.
  std::vector<pdf::PageEntry> moved;
  moved.reserve(doc.pages.size());
  for (int index : from) moved.push_back(doc.pages.at(static_cast<std::size_t>(index)));
  if (doc.pdf->FPDF_GetPageCount(loaded->get()) != static_cast<int>(moved.size()))
    return std::unexpected(std::string(kPagesChangedInRewrite));
  for (std::size_t i = 0; i < moved.size(); ++i)
    if (!same_size(pdf::page_size_or_letter(doc.pdf, loaded->get(), static_cast<int>(i)), moved[i]))
      return std::unexpected(std::string(kPagesChangedInRewrite));
  replace_document(doc, std::move(*loaded));
  doc.pages = std::move(moved);
  return {};
}

}  // namespace velmo::doc
