/*
 * Reads a PDF's bookmarks with qpdf into a tree of OutlineNode and turns such a tree into JSON.
 * outline_tree_job saves the open document to bytes, and read_outline_tree maps page objects to
 * their indexes before an OutlineReader walks the items. The walk follows /Next along a level and
 * /First down to the next, resolving each item's destination to a page index on the way. Broken or
 * looping structures shorten the result instead of failing it; what qpdf throws becomes an error
 * text.
 */
#include "velmo/files/outline_tree.h"

#ifndef POINTERHOLDER_TRANSITION
// Has to be set before the first qpdf header is included; a value given by the build is kept.
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <exception>
#include <map>
#include <set>

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/text/utf8.h"

namespace velmo::files {
namespace {

// Named destinations that name each other, and name trees whose kids lead
// back up, end here with no page.
constexpr int kDeepestLookup = 32;
// Deeper bookmark levels than this are left out rather than risk the stack.
constexpr int kDeepestLevel = 1000;

using PageMap = std::map<QPDFObjGen, std::uint32_t>;

// Bytes that start with FE FF are read as big-endian UTF-16, and an odd last byte is dropped.
// Otherwise each byte is taken as the code point of the same number.
std::string decode_title(const std::string& bytes) {
  std::string out;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF) {
    std::vector<char16_t> units;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1])));
    for (std::size_t i = 0; i < units.size(); ++i) {
      char32_t c = units[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        // A surrogate pair joins into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        // A surrogate without its partner has no UTF-8 form, so the replacement character stands
        // in.
        c = 0xFFFD;
      }
      text::append_utf8(out, c);
    }
    return out;
  }
  for (unsigned char c : bytes) text::append_utf8(out, c);
  return out;
}

// Serves one walk of one document: visited_ is never cleared, so a second walk with the same
// reader would stop at items already seen.
class OutlineReader {
 public:
  OutlineReader(QPDF& file, PageMap pages) : file_(file), pages_(std::move(pages)) {}

  // Returns the items from `first` along /Next, each with its subtree. The top level is 0, so
  // level 1000 is the last one read.
  std::vector<OutlineNode> chain(QPDFObjGen first, int level) {
    std::vector<OutlineNode> nodes;
    if (level > kDeepestLevel) return nodes;
    for (QPDFObjGen id = first;;) {
      // One set covers the whole tree, so a link back to a sibling, a parent or another branch
      // ends this chain: A, B, then A again gives just A and B.
      if (!visited_.insert(id).second) break;
      QPDFObjectHandle item = file_.getObjectByObjGen(id);
      if (!item.isDictionary()) break;
      OutlineNode node;
      node.id = static_cast<std::uint32_t>(id.getObj());
      if (item.hasKey("/Dest")) node.page = destination_page(item.getKey("/Dest"), 0);
      // The action is consulted only when /Dest is absent or leads to no page.
      if (!node.page && item.hasKey("/A")) node.page = destination_page(item.getKey("/A"), 0);
      QPDFObjectHandle title = item.getKey("/Title");
      if (!title.isIndirect() && title.isString()) node.title = decode_title(title.getStringValue());
      QPDFObjectHandle count = item.getKey("/Count");
      // A positive count marks an open item; zero, a negative count or none leaves it closed.
      node.open = !count.isIndirect() && count.isInteger() && count.getIntValue() > 0;
      QPDFObjectHandle child = item.getKey("/First");
      // Items are tracked by object id, so a child has to be a reference. The subtree is read
      // before /Next is followed, so an item reachable both ways stays with the child list.
      if (child.isIndirect()) node.children = chain(child.getObjGen(), level + 1);
      nodes.push_back(std::move(node));
      QPDFObjectHandle next = item.getKey("/Next");
      if (!next.isIndirect()) break;
      id = next.getObjGen();
    }
    return nodes;
  }

 private:
  // Reduces the forms a destination can take to a page index. Names and /D entries recurse with a
  // greater depth, which is what ends a circle of them; an array settles the answer by its first
  // element.
  std::optional<std::uint32_t> destination_page(QPDFObjectHandle dest, int depth) {
    if (depth > kDeepestLookup || dest.isNull()) return std::nullopt;
    // qpdf returns names with their leading slash, which named_page adds back where it needs it.
    if (dest.isName()) return named_page(dest.getName().substr(1), depth);
    if (dest.isString()) return named_page(dest.getStringValue(), depth);
    if (dest.isArray()) {
      if (dest.getArrayNItems() == 0) return std::nullopt;
      QPDFObjectHandle target = dest.getArrayItem(0);
      if (target.isIndirect()) {
        // The page is found by object identity; a reference to something outside the page list
        // gives no page.
        const auto found = pages_.find(target.getObjGen());
        return found == pages_.end() ? std::nullopt : std::optional(found->second);
      }
      // A plain number counts as a zero-based page index, and one that does not fit the 32-bit
      // result gives no page.
      if (target.isInteger()) {
        const long long index = target.getIntValue();
        if (index < 0 || index > 0xFFFFFFFFll) return std::nullopt;
        return static_cast<std::uint32_t>(index);
      }
      return std::nullopt;
    }
    if (dest.isDictionary()) {
      if (!dest.hasKey("/D")) return std::nullopt;
      return destination_page(dest.getKey("/D"), depth + 1);
    }
    return std::nullopt;
  }

  // The catalog's /Dests dictionary is tried first and wins over the name tree under /Names. The
  // value found may be another name, hence the way back through destination_page.
  std::optional<std::uint32_t> named_page(const std::string& name, int depth) {
    QPDFObjectHandle root = file_.getRoot();
    QPDFObjectHandle dests = root.getKey("/Dests");
    if (dests.isDictionary() && dests.hasKey("/" + name))
      return destination_page(dests.getKey("/" + name), depth + 1);
    QPDFObjectHandle names = root.getKey("/Names");
    if (!names.isDictionary()) return std::nullopt;
    // The tree's depth starts at 0 again because it counts levels of kids, not names followed.
    std::optional<QPDFObjectHandle> value = name_tree_lookup(names.getKey("/Dests"), name, 0);
    if (!value) return std::nullopt;
    return destination_page(*value, depth + 1);
  }

  // Searches depth first without relying on sorted keys or /Limits; the first match wins.
  std::optional<QPDFObjectHandle> name_tree_lookup(QPDFObjectHandle node, const std::string& name, int depth) {
    if (depth > kDeepestLookup || !node.isDictionary()) return std::nullopt;
    QPDFObjectHandle pairs = node.getKey("/Names");
    if (pairs.isArray()) {
      const int n = pairs.getArrayNItems();
      // Keys and values alternate, so a last key without a value is skipped.
      for (int i = 0; i + 1 < n; i += 2) {
        QPDFObjectHandle key = pairs.getArrayItem(i);
        if (key.isString() && key.getStringValue() == name) return pairs.getArrayItem(i + 1);
      }
    }
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray()) {
      for (int i = 0; i < kids.getArrayNItems(); ++i)
        if (auto found = name_tree_lookup(kids.getArrayItem(i), name, depth + 1)) return found;
    }
    return std::nullopt;
  }

  // Borrowed: the file has to outlive the reader.
  QPDF& file_;
  PageMap pages_;
  std::set<QPDFObjGen> visited_;
};

// Calls outline_tree_json for the children, which calls back here, so the JSON nests as deep as
// the tree.
nlohmann::ordered_json node_json(const OutlineNode& node) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = node.id;
  out["title"] = node.title;
  out["page"] = node.page ? nlohmann::ordered_json(*node.page) : nlohmann::ordered_json(nullptr);
  out["open"] = node.open;
  out["children"] = outline_tree_json(node.children);
  return out;
}

}  // namespace

std::expected<std::vector<OutlineNode>, std::string> read_outline_tree(std::string_view bytes) {
  try {
    QPDF file;
    file.setSuppressWarnings(true);
    // qpdf reads from the caller's bytes while it works; the nodes returned hold their own strings
    // and numbers.
    file.processMemoryFile("document", bytes.data(), bytes.size());
    PageMap pages;
    std::uint32_t index = 0;
    for (QPDFObjectHandle page : file.getAllPages()) pages[page.getObjGen()] = index++;
    QPDFObjectHandle outlines = file.getRoot().getKey("/Outlines");
    // A document without bookmarks is an empty list, not an error.
    if (!outlines.isIndirect() || !outlines.isDictionary()) return std::vector<OutlineNode>{};
    QPDFObjectHandle first = outlines.getKey("/First");
    if (!first.isIndirect()) return std::vector<OutlineNode>{};
    OutlineReader reader(file, std::move(pages));
    return reader.chain(first.getObjGen(), 0);
  } catch (const std::exception& error) {
    return std::unexpected("could not read the document structure: " + std::string(error.what()));
  }
}

nlohmann::ordered_json outline_tree_json(const std::vector<OutlineNode>& nodes) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const OutlineNode& node : nodes) out.push_back(node_json(node));
  return out;
}

std::expected<std::vector<OutlineNode>, std::string> outline_tree_job(pdf::EngineDoc& doc) {
  // Checked before saving, because read_outline_tree opens the bytes without a password.
  if (doc.encrypted) return std::unexpected(std::string(kProtectedBookmarks));
  // Reading a fresh save shows the bookmarks of the document as it is open now.
  auto saved = pdfium::save_document(doc.pdf, doc.handle());
  if (!saved) return std::unexpected(saved.error());
  return read_outline_tree(*saved);
}

}  // namespace velmo::files
