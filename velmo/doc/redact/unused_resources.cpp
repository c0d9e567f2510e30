#include "velmo/doc/redact/unused_resources.h"

#include "velmo/doc/object_document.h"
#include "velmo/doc/redact/stand_in_texts.h"
#include "velmo/doc/reload.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/resource_use.h"

namespace velmo::doc::redact {

namespace {

// Colour spaces stay: a picture's dictionary may name one without any
// operator doing so.
constexpr const char* kPrunedCategories[] = {"/Font", "/XObject", "/ExtGState", "/Pattern", "/Shading", "/Properties"};

// The property list without its stand-in texts, as a copy of its own.
QPDFObjectHandle without_stand_in_texts(QPDFObjectHandle list) {
  QPDFObjectHandle copy = list.shallowCopy();
  for (const char* key : kStandInTexts) copy.removeKey(key);
  return copy;
}

// Copies of the resources and of each category changed, so that another
// page or form sharing them keeps what it uses.
bool prune_owner(pdf::ResourceOwner& owner, const std::vector<std::string>& marked) {
  if (owner.resources.isNull() || owner.use.unreadable) return false;
  QPDFObjectHandle fresh = owner.resources.shallowCopy();
  bool changed = false;
  for (const char* category : kPrunedCategories) {
    QPDFObjectHandle group = fresh.getKey(category);
    if (!group.isDictionary()) continue;
    const std::set<std::string>& used = owner.use.names[category];
    QPDFObjectHandle kept = group.shallowCopy();
    bool dropped = false;
    for (const std::string& key : group.getKeys()) {
      QPDFObjectHandle value = group.getKey(key);
      if (!used.contains(key)) {
        kept.removeKey(key);
        dropped = true;
      } else if (std::string_view(category) == "/Properties" && value.isDictionary() && holds_marked_stand_in_text(value, marked)) {
        kept.replaceKey(key, without_stand_in_texts(value));
        dropped = true;
      }
    }
    if (!dropped) continue;
    fresh.replaceKey(category, kept);
    changed = true;
  }
  if (changed) owner.holder.replaceKey("/Resources", fresh);
  return changed;
}

}  // namespace

std::expected<bool, std::string> remove_unused_resources(pdf::DocumentRecord& doc,
                                                         const std::vector<RedactedPage>& pages,
                                                         const std::vector<std::string>& marked) {
  if (pages.empty()) return false;
  auto document = open_object_document(doc);
  if (!document) return std::unexpected(document.error());
  bool changed = false;
  try {
    std::vector<QPDFObjectHandle> all = document->qpdf->getAllPages();
    for (const RedactedPage& page : pages) {
      if (page.index >= all.size()) continue;
      // A page that inherits its resources gets them as its own first.
      if (!all[page.index].getKey("/Resources").isDictionary()) document->qpdf->pushInheritedAttributesToPage();
      pdf::visit_resource_owners(all[page.index], [&](pdf::ResourceOwner& owner) { changed |= prune_owner(owner, marked); });
    }
  } catch (const std::exception& e) {
    return std::unexpected(std::string("could not read the document structure: ") + e.what());
  }
  if (!changed) return false;
  auto written = write_object_document(*document);
  if (!written) return std::unexpected(written.error());
  if (auto reloaded = reload_document_bytes(doc, std::move(*written)); !reloaded) return std::unexpected(reloaded.error());
  return true;
}

}  // namespace velmo::doc::redact
