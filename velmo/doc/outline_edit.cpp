/*
 * Reads a PDF's bookmarks into a tree of records and writes such a tree back as a new outline
 * through libqpdf. Reading maps page objects to indices and follows each item's siblings and
 * children, with one set of visited objects for the whole tree. Replacing first reads the existing
 * outline to remember each bookmark's target by object number, then builds new dictionaries and
 * only at the end points the catalog at them. Bookmarks whose id and page still match get their
 * old target back; others get a plain destination to their page, or none. For an open document the
 * changed bytes are written out and loaded again.
 */
#include "velmo/doc/outline_edit.h"

#include <map>
#include <optional>
#include <set>

#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include "velmo/doc/object_document.h"
#include "velmo/doc/pdfium_routines.h"
#include "velmo/markup/pdfobj/pdf_object.h"

namespace velmo::doc {

namespace {

using Pages = std::map<QPDFObjGen, std::uint32_t>;  // page object -> index

// Deep enough for any real outline; past it the file is taken as malformed.
constexpr int kMaxDepth = 64;

// Destinations refer to page objects rather than page numbers, hence the lookup by object and
// generation number. Indices start at 0.
Pages page_numbers(QPDF& qpdf) {
  Pages pages;
  const std::vector<QPDFObjectHandle> all = qpdf.getAllPages();
  for (std::size_t i = 0; i < all.size(); ++i) pages.emplace(all[i].getObjGen(), static_cast<std::uint32_t>(i));
  return pages;
}

// A named destination looked up in the catalog's Dests or the Dests name tree.
QPDFObjectHandle named_destination(QPDF& qpdf, QPDFObjectHandle name) {
  QPDFObjectHandle root = qpdf.getRoot();
  // Name objects are looked up in the catalog's own dictionary, strings in the name tree. Anything
  // that cannot be resolved becomes null, which the caller then rejects because it is not an
  // array.
  if (name.isName()) {
    QPDFObjectHandle dests = root.getKey("/Dests");
    return dests.isDictionary() ? dests.getKey(name.getName()) : QPDFObjectHandle::newNull();
  }
  if (!name.isString()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle tree = root.getKey("/Names");
  if (!tree.isDictionary() || !tree.getKey("/Dests").isDictionary()) return QPDFObjectHandle::newNull();
  QPDFNameTreeObjectHelper names(tree.getKey("/Dests"), qpdf);
  QPDFObjectHandle found;
  return names.findObject(name.getUTF8Value(), found) ? found : QPDFObjectHandle::newNull();
}

std::optional<std::uint32_t> destination_page(QPDF& qpdf, const Pages& pages, QPDFObjectHandle dest) {
  // A name is resolved once; if the result is another name it fails the array test below, so names
  // pointing at each other cannot loop.
  if (dest.isName() || dest.isString()) dest = named_destination(qpdf, dest);
  // A named destination may be a dictionary that wraps the array under /D.
  if (dest.isDictionary()) dest = dest.getKey("/D");
  if (!dest.isArray() || dest.getArrayNItems() < 1) return std::nullopt;
  QPDFObjectHandle page = dest.getArrayItem(0);
  // A first element that is not a reference, such as a bare page number, gives no page.
  if (!page.isIndirect()) return std::nullopt;
  const auto found = pages.find(page.getObjGen());
  if (found == pages.end()) return std::nullopt;
  return found->second;
}

std::optional<std::uint32_t> item_page(QPDF& qpdf, const Pages& pages, QPDFObjectHandle item) {
  // A /Dest entry decides alone: if it leads to no page, the action is not tried.
  if (item.hasKey("/Dest")) return destination_page(qpdf, pages, item.getKey("/Dest"));
  QPDFObjectHandle action = item.getKey("/A");
  if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
    return destination_page(qpdf, pages, action.getKey("/D"));
  // Other actions, such as web links, have no page here; the writer can still carry the action
  // over by the item's id.
  return std::nullopt;
}

std::vector<edit::OutlineItem> read_level(QPDF& qpdf, const Pages& pages, QPDFObjectHandle first,
                                          std::set<QPDFObjGen>& seen, int depth) {
  std::vector<edit::OutlineItem> out;
  // The top level has depth 0, so 65 levels are read and deeper ones are dropped without an error.
  if (depth > kMaxDepth) return out;
  for (QPDFObjectHandle item = first; item.isDictionary(); item = item.getKey("/Next")) {
    // The item is marked before its children are read, so a child that leads back to it ends
    // there. Meeting a known item ends the level but keeps what was read so far. Direct items need
    // no mark, as a loop has to pass through a reference.
    if (item.isIndirect() && !seen.insert(item.getObjGen()).second) break;
    edit::OutlineItem node;
    QPDFObjectHandle title = item.getKey("/Title");
    node.title = title.isString() ? title.getUTF8Value() : std::string();
    // A direct item gets no id, so its old target cannot be found again when the outline is
    // replaced.
    if (item.isIndirect()) node.id = static_cast<std::uint32_t>(item.getObjectID());
    QPDFObjectHandle count = item.getKey("/Count");
    // The sign of the count holds the state: positive is open, while negative, zero or absent
    // reads as closed.
    node.open = count.isInteger() && count.getIntValue() > 0;
    node.page = item_page(qpdf, pages, item);
    node.children = read_level(qpdf, pages, item.getKey("/First"), seen, depth + 1);
    out.push_back(std::move(node));
  }
  return out;
}

std::vector<edit::OutlineItem> read_tree(QPDF& qpdf) {
  QPDFObjectHandle outlines = qpdf.getRoot().getKey("/Outlines");
  if (!outlines.isDictionary()) return {};
  std::set<QPDFObjGen> seen;
  return read_level(qpdf, page_numbers(qpdf), outlines.getKey("/First"), seen, 0);
}

// What a bookmark pointed to before the change. The page is kept as it was read, so the writer can
// tell whether the bookmark has since been moved.
struct OldTarget {
  std::optional<QPDFObjectHandle> dest, action;
  std::optional<std::uint32_t> page;
};
using OldTargets = std::map<std::uint32_t, OldTarget>;

// The ids must come from a tree read from this same QPDF, since they are used as its object
// numbers.
void collect_outline_targets(QPDF& qpdf, const std::vector<edit::OutlineItem>& nodes, OldTargets& targets) {
  for (const edit::OutlineItem& node : nodes) {
    if (node.id) {
      QPDFObjectHandle object = qpdf.getObjectByID(static_cast<int>(*node.id), 0);
      if (object.isDictionary()) {
        OldTarget target;
        if (object.hasKey("/Dest")) target.dest = object.getKey("/Dest");
        if (object.hasKey("/A")) target.action = object.getKey("/A");
        target.page = node.page;
        targets[*node.id] = std::move(target);
      }
    }
    collect_outline_targets(qpdf, node.children, targets);
  }
}

// A copy of a direct value; an indirect one stays a reference to the same object.
QPDFObjectHandle copied(QPDFObjectHandle value) { return value.isIndirect() ? value : value.unsafeShallowCopy(); }

// Copies nested arrays and dictionaries so that new bookmarks given the same id do not share one
// container. References are kept as they are, which leaves page links intact and also stops the
// recursion, as only a reference can close a cycle.
QPDFObjectHandle deep_copied(QPDFObjectHandle value) {
  if (value.isIndirect()) return value;
  if (value.isArray()) {
    QPDFObjectHandle out = QPDFObjectHandle::newArray();
    for (int i = 0; i < value.getArrayNItems(); ++i) out.appendItem(deep_copied(value.getArrayItem(i)));
    return out;
  }
  if (value.isDictionary()) {
    QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
    for (const std::string& key : value.getKeys()) out.replaceKey(key, deep_copied(value.getKey(key)));
    return out;
  }
  return copied(value);
}

QPDFObjectHandle title_string(const std::string& title) {
  const auto text = markup::pdf_text_string(title);
  const auto* string = text.get<markup::PdfString>();
  return QPDFObjectHandle::newString(string ? string->bytes : title);
}

// First and last stay empty when nothing was written. The visible number is how many rows the
// level shows when its parent is open.
struct Written {
  std::optional<QPDFObjectHandle> first, last;
  long long visible = 0;
};

struct OutlineWriter {
  QPDF& qpdf;
  const std::vector<QPDFObjectHandle>& pages;
  const OldTargets& targets;

  void set_target(QPDFObjectHandle dict, const edit::OutlineItem& item) const {
    if (item.id) {
      const auto old = targets.find(*item.id);
      // Two missing pages count as equal, which is how a web link keeps its action. If the page
      // was changed or removed, the old target is dropped and the code below decides.
      if (old != targets.end() && old->second.page == item.page) {
        if (old->second.dest) {
          dict.replaceKey("/Dest", deep_copied(*old->second.dest));
          return;
        }
        if (old->second.action) {
          dict.replaceKey("/A", deep_copied(*old->second.action));
          return;
        }
      }
    }
    if (item.page && *item.page < pages.size())
      dict.replaceKey("/Dest", QPDFObjectHandle::parse("[null /XYZ null null null]"));
    // The null in the parsed array holds the place for the page reference, which cannot be written
    // as text here. The handle shares the array stored in the dictionary, so setting the element
    // changes the bookmark itself. The three remaining nulls tell a viewer to keep its position
    // and zoom. A page index past the end leaves the bookmark without a target.
    if (item.page && *item.page < pages.size()) {
      QPDFObjectHandle dest = dict.getKey("/Dest");
      dest.setArrayItem(0, pages[*item.page]);
    }
  }

  Written write(const std::vector<edit::OutlineItem>& items, QPDFObjectHandle parent, int depth) const {
    Written out;
    if (items.empty() || depth > kMaxDepth) return out;
    // A level's numbers come before any of its children's.
    std::vector<QPDFObjectHandle> dicts;
    // All siblings are created before any is filled, because /Next needs a reference to a
    // dictionary that comes later.
    for (std::size_t i = 0; i < items.size(); ++i) dicts.push_back(qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary()));
    for (std::size_t i = 0; i < items.size(); ++i) {
      const edit::OutlineItem& item = items[i];
      QPDFObjectHandle dict = dicts[i];
      dict.replaceKey("/Title", title_string(item.title));
      dict.replaceKey("/Parent", parent);
      if (i > 0) dict.replaceKey("/Prev", dicts[i - 1]);
      if (i + 1 < items.size()) dict.replaceKey("/Next", dicts[i + 1]);
      set_target(dict, item);
      const Written children = write(item.children, dict, depth + 1);
      if (children.first) {
        dict.replaceKey("/First", *children.first);
        dict.replaceKey("/Last", *children.last);
        // An open item with three leaves gets 3, a closed one -3. Items with no children written
        // get no count at all.
        dict.replaceKey("/Count", QPDFObjectHandle::newInteger(item.open ? children.visible : -children.visible));
      }
      // Each item adds its own row, and its descendants only if it is open.
      out.visible += 1 + (item.open ? children.visible : 0);
    }
    out.first = dicts.front();
    out.last = dicts.back();
    return out;
  }
};

}  // namespace

std::expected<std::vector<edit::OutlineItem>, std::string> read_outline_tree(std::string_view bytes,
                                                                             const std::optional<std::string>& password) {
  try {
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    // The input is not copied by libqpdf, so the bytes must stay alive until the tree has been
    // read; the returned records own their strings.
    qpdf.processMemoryFile("document", bytes.data(), bytes.size(), password ? password->c_str() : nullptr);
    return read_tree(qpdf);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("could not read the document structure: ") + e.what());
  }
}

std::expected<void, std::string> replace_outline(QPDF& qpdf, const std::vector<edit::OutlineItem>& items) {
  try {
    const std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
    OldTargets targets;
    // Has to run before the catalog is changed, since the old targets are found through the
    // current /Outlines.
    collect_outline_targets(qpdf, read_tree(qpdf), targets);
    QPDFObjectHandle outlines = qpdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    const Written written = OutlineWriter{qpdf, pages, targets}.write(items, outlines, 0);
    if (written.first) {
      outlines.replaceKey("/First", *written.first);
      outlines.replaceKey("/Last", *written.last);
      outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(written.visible));
    }
    QPDFObjectHandle root = qpdf.getRoot();
    // The catalog is touched last, so an exception while building leaves it pointing at the old
    // outline.
    if (items.empty()) root.removeKey("/Outlines");
    else root.replaceKey("/Outlines", outlines);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

std::expected<void, std::string> set_outline(pdf::EngineDoc& doc, const std::vector<edit::OutlineItem>& items) {
  if (doc.encrypted)
    return std::unexpected(std::string("This PDF is password protected, so Velmo can't change its bookmarks yet."));
  auto document = open_object_document(doc);
  if (!document) return std::unexpected(document.error());
  // Each step returns on error, so the document is reloaded only once the complete new bytes
  // exist.
  if (auto replaced = replace_outline(*document->qpdf, items); !replaced) return replaced;
  auto bytes = write_object_document(*document);
  if (!bytes) return std::unexpected(bytes.error());
  return reload_document_bytes(doc, std::move(*bytes));
}

nlohmann::ordered_json outline_item_json(const edit::OutlineItem& item) {
  nlohmann::ordered_json children = nlohmann::ordered_json::array();
  for (const auto& child : item.children) children.push_back(outline_item_json(child));
  nlohmann::ordered_json out{{"title", item.title}, {"children", children}};
  // A missing id or page is written as null rather than left out, so each item has the same keys.
  out["id"] = item.id ? nlohmann::ordered_json(*item.id) : nlohmann::ordered_json(nullptr);
  out["open"] = item.open;
  out["page"] = item.page ? nlohmann::ordered_json(*item.page) : nlohmann::ordered_json(nullptr);
  return out;
}

}  // namespace velmo::doc
