/*
 * Removes what cut page content leaves behind in the form's field tree, the structure tree and the
 * fonts' Unicode maps. remove_redacted_leftovers first asks a cheap question through PDFium, then
 * opens the document as qpdf objects, and writes and reloads it only if something changed. The
 * Leftovers constructor records what the pages still show, so the pages must already be redacted
 * when it runs. Its passes then compare the trees with that record, fields first, because the
 * structure pass uses the ids of the fields removed.
 */
#include "velmo/doc/redact/redacted_leftovers.h"

#include <qpdf/Buffer.hh>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "velmo/doc/object_document.h"
#include "velmo/doc/redact/stand_in_texts.h"
#include "velmo/doc/redact/unicode_map_leftovers.h"
#include "velmo/doc/reload.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/object_scan.h"
#include "velmo/markup/pdfobj/qpdf_convert.h"
#include "velmo/pdf/redaction_check.h"

namespace velmo::doc::redact {

namespace {

// Answers false for a non-dictionary, a missing key or a value that is not a name, so callers can
// pass an object of unknown type.
bool is_name(QPDFObjectHandle dict, const char* key, const char* name) {
  if (!dict.isDictionary() || !dict.hasKey(key)) return false;
  QPDFObjectHandle value = dict.getKey(key);
  return value.isName() && value.getName() == name;
}

std::optional<MarkBox> rect_of(QPDFObjectHandle annot) {
  const auto r = pdf::annot_rect(annot);
  if (!r) return std::nullopt;
  return MarkBox{static_cast<float>((*r)[0]), static_cast<float>((*r)[1]), static_cast<float>((*r)[2]),
                 static_cast<float>((*r)[3])};
}

bool overlaps_any(const MarkBox& rect, const MarkBoxes& boxes) {
  return std::any_of(boxes.begin(), boxes.end(),
                     [&](const MarkBox& b) { return b.overlaps(rect.x0, rect.y0, rect.x1, rect.y1); });
}

std::string decoded(QPDFObjectHandle stream) { return markup::decoded_stream_text(stream); }

// Every "/MCID n" in the content: the marked-content ids still drawn.
void collect_mcids(const std::string& content, std::set<long long>& out) {
  // In "/P <</MCID 12>> BDC" the scan skips the space after the key, reads the digits and adds 12.
  static constexpr std::string_view kKey = "/MCID";
  for (std::size_t at = content.find(kKey); at != std::string::npos; at = content.find(kKey, at + kKey.size())) {
    std::size_t pos = at + kKey.size();
    while (pos < content.size() && std::isspace(static_cast<unsigned char>(content[pos]))) ++pos;
    std::size_t end = pos;
    while (end < content.size() && std::isdigit(static_cast<unsigned char>(content[end]))) ++end;
    // A key without digits adds nothing. A number too large for long long makes stoll throw, which
    // remove_redacted_leftovers returns as an error.
    if (end > pos) out.insert(std::stoll(content.substr(pos, end - pos)));
  }
}

// The ids drawn by the page's content and the forms it uses, at any depth.
std::set<long long> page_mcids(QPDFObjectHandle page) {
  std::set<long long> out;
  std::set<QPDFObjGen> seen;
  std::function<void(QPDFObjectHandle)> resources = [&](QPDFObjectHandle owner) {
    QPDFObjectHandle xobjects = owner.getKey("/Resources").getKey("/XObject");
    if (!xobjects.isDictionary()) return;
    for (const std::string& key : xobjects.getKeys()) {
      QPDFObjectHandle form = xobjects.getKey(key);
      if (!form.isStream() || !is_name(form.getDict(), "/Subtype", "/Form")) continue;
      // Forms can refer to each other in a circle; reading each one once ends the recursion and
      // also spares repeated decoding of a shared form.
      if (!seen.insert(form.getObjGen()).second) continue;
      collect_mcids(decoded(form), out);
      resources(form.getDict());
    }
  };
  QPDFObjectHandle contents = page.getKey("/Contents");
  // /Contents may be one stream or an array of streams; both become a list here.
  std::vector<QPDFObjectHandle> streams =
      contents.isArray() ? contents.getArrayAsVector() : std::vector<QPDFObjectHandle>{contents};
  for (QPDFObjectHandle s : streams)
    if (s.isStream()) collect_mcids(decoded(s), out);
  resources(page);
  return out;
}

// Meant for a single run: visited_ and removed_ fill up as it goes. It keeps a reference to
// `marked` and pointers into `pages`, so both must outlive it.
class Leftovers {
 public:
  Leftovers(QPDF& qpdf, const std::vector<RedactedPage>& pages, const std::vector<std::string>& marked)
      : qpdf_(qpdf), marked_(marked) {
    // Annotations are gathered from all pages, not just the redacted ones, because one still shown
    // anywhere must keep its field.
    std::vector<QPDFObjectHandle> all = qpdf.getAllPages();
    for (std::size_t i = 0; i < all.size(); ++i) {
      QPDFObjectHandle annots = all[i].getKey("/Annots");
      if (annots.isArray())
        for (QPDFObjectHandle a : annots.getArrayAsVector())
          if (a.isIndirect()) on_pages_.insert(a.getObjGen());
    }
    for (const RedactedPage& page : pages) {
      // An index past the last page is skipped, so nothing is recorded for it.
      if (page.index >= all.size()) continue;
      const QPDFObjGen id = all[page.index].getObjGen();
      redacted_.emplace(id, &page);
      redacted_pages_.push_back(all[page.index]);
      mcids_.emplace(id, page_mcids(all[page.index]));
    }
  }

  bool run() {
    // Must come before clean_structure: it fills removed_, which kid_lost looks up for object
    // references.
    prune_fields();
    clean_structure();
    std::set<QPDFObjGen> seen;
    // The |= still makes the call after an earlier change, so each redacted page gets its maps
    // cleaned.
    for (QPDFObjectHandle page : redacted_pages_) changed_ |= clean_unicode_maps(page, marked_, seen);
    return changed_;
  }

 private:
  // An annotation taken off a redacted page by this redaction: on no page
  // any more, and under a box of the page it names, or anywhere on a
  // pictured one; naming no page, under a box of any redacted page.
  bool went_with_page(QPDFObjectHandle annot) const {
    // A direct annotation has no object id to look for on the pages, so it is kept.
    if (!annot.isIndirect() || on_pages_.contains(annot.getObjGen())) return false;
    const auto rect = rect_of(annot);
    QPDFObjectHandle page = annot.getKey("/P");
    if (page.isIndirect()) {
      auto at = redacted_.find(page.getObjGen());
      if (at == redacted_.end()) return false;
      // A pictured page needs no rectangle. On other pages an annotation without a readable one is
      // kept.
      return at->second->pictured || (rect && overlaps_any(*rect, at->second->boxes));
    }
    return rect && std::any_of(redacted_.begin(), redacted_.end(),
                               [&](const auto& entry) { return overlaps_any(*rect, entry.second->boxes); });
  }

  // Drops the widgets that went and the fields left without kids; true
  // when `list` lost every entry it had.
  bool prune(QPDFObjectHandle list) {
    const int count = list.getArrayNItems();
    // Runs backwards so that erasing an entry does not shift those still to be looked at.
    for (int i = count - 1; i >= 0; --i) {
      QPDFObjectHandle node = list.getArrayItem(i);
      // A node met before is left in place, which also stops a field tree that loops back on
      // itself.
      if (!node.isDictionary() || (node.isIndirect() && !visited_.insert(node.getObjGen()).second)) continue;
      QPDFObjectHandle kids = node.getKey("/Kids");
      // A node with kids goes only when its kids all went; a leaf must be a widget that left with
      // its page. If a field's only widget is erased, its list drops from 1 to 0 and the field
      // goes as well. With one of two widgets left, it stays.
      const bool gone = kids.isArray() && kids.getArrayNItems() > 0
                            ? prune(kids)
                            : is_name(node, "/Subtype", "/Widget") && went_with_page(node);
      if (!gone) continue;
      if (node.isIndirect()) removed_.insert(node.getObjGen());
      list.eraseItem(i);
      changed_ = true;
    }
    return count > 0 && list.getArrayNItems() == 0;
  }

  void prune_fields() {
    QPDFObjectHandle form = qpdf_.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return;
    QPDFObjectHandle fields = form.getKey("/Fields");
    if (fields.isArray()) prune(fields);
    // The calculation order also refers to fields, and an entry left there would keep a removed
    // field, value included, reachable. changed_ needs no update: an id enters removed_ only when
    // its entry is erased.
    QPDFObjectHandle order = form.getKey("/CO");
    if (!order.isArray()) return;
    for (int i = order.getArrayNItems() - 1; i >= 0; --i) {
      QPDFObjectHandle item = order.getArrayItem(i);
      if (item.isIndirect() && removed_.contains(item.getObjGen())) order.eraseItem(i);
    }
  }

  // Only redacted pages have an entry in mcids_. For another page, or a null one, the content
  // counts as still there.
  bool mcid_gone(QPDFObjectHandle page, long long mcid) const {
    if (!page.isIndirect()) return false;
    auto at = mcids_.find(page.getObjGen());
    return at != mcids_.end() && !at->second.contains(mcid);
  }

  // True when a piece of the kid's content went; an object reference to an
  // annotation that went is dropped from `kids`.
  bool kid_lost(QPDFObjectHandle kid, QPDFObjectHandle page) {
    // A bare integer is a marked-content id on the page inherited from the element.
    if (kid.isInteger()) return mcid_gone(page, kid.getIntValue());
    if (!kid.isDictionary()) return false;
    // A kid that names its own page overrides the inherited one, so an element can span pages.
    QPDFObjectHandle own_page = kid.hasKey("/Pg") ? kid.getKey("/Pg") : page;
    if (is_name(kid, "/Type", "/MCR")) {
      QPDFObjectHandle mcid = kid.getKey("/MCID");
      return mcid.isInteger() && mcid_gone(own_page, mcid.getIntValue());
    }
    if (is_name(kid, "/Type", "/OBJR")) {
      QPDFObjectHandle object = kid.getKey("/Obj");
      // removed_ covers what the field pass took out; went_with_page also catches annotations
      // outside the form tree, such as links.
      return object.isIndirect() && (removed_.contains(object.getObjGen()) || went_with_page(object));
    }
    return element_lost(kid, own_page);
  }

  bool holds_marked_text(QPDFObjectHandle element) const { return holds_marked_stand_in_text(element, marked_); }

  // Visits an element and what it holds; the texts that stand for its
  // content go when any of that content went.
  bool element_lost(QPDFObjectHandle element, QPDFObjectHandle page) {
    // An element reached a second time reports no loss, so a looping tree ends.
    if (!element.isDictionary() || (element.isIndirect() && !visited_.insert(element.getObjGen()).second)) return false;
    if (element.hasKey("/Pg")) page = element.getKey("/Pg");
    bool lost = false;
    QPDFObjectHandle kids = element.getKey("/K");
    if (kids.isArray()) {
      // There is no early exit after a loss: the remaining kids must still be visited to clean
      // their own texts. The order is backwards because of eraseItem.
      for (int i = kids.getArrayNItems() - 1; i >= 0; --i) {
        QPDFObjectHandle kid = kids.getArrayItem(i);
        if (!kid_lost(kid, page)) continue;
        lost = true;
        // Only object references are taken out. Lost ids and nested elements stay, so the tree
        // keeps its shape.
        if (is_name(kid, "/Type", "/OBJR")) {
          kids.eraseItem(i);
          changed_ = true;
        }
      }
    } else if (kid_lost(kids, page)) {
      lost = true;
      if (is_name(kids, "/Type", "/OBJR")) {
        element.removeKey("/K");
        changed_ = true;
      }
    }
    // Suppose id 0 is no longer drawn: the paragraph with /K 0 loses its texts and reports the
    // loss, so its parent loses its own too. A sibling whose id 1 is still drawn keeps its text,
    // unless that holds a marked word.
    if (lost || holds_marked_text(element)) {
      for (const char* key : kStandInTexts) {
        if (!element.hasKey(key)) continue;
        element.removeKey(key);
        changed_ = true;
      }
    }
    // An element that only named a marked word leaves its ancestors to their
    // own texts; one whose content went takes theirs with it.
    return lost;
  }

  void clean_structure() {
    QPDFObjectHandle root = qpdf_.getRoot().getKey("/StructTreeRoot");
    if (!root.isDictionary()) return;
    // The field pass used the same set; its ids must not make this walk skip an object.
    visited_.clear();
    QPDFObjectHandle kids = root.getKey("/K");
    std::vector<QPDFObjectHandle> top = kids.isArray() ? kids.getArrayAsVector() : std::vector<QPDFObjectHandle>{kids};
    // The walk starts without a page, so ids count as lost only once an element or a reference
    // names one with /Pg.
    for (QPDFObjectHandle element : top) element_lost(element, QPDFObjectHandle::newNull());
  }

  QPDF& qpdf_;
  const std::vector<std::string>& marked_;
  std::set<QPDFObjGen> on_pages_;
  std::map<QPDFObjGen, const RedactedPage*> redacted_;
  std::vector<QPDFObjectHandle> redacted_pages_;
  // The ids still drawn, by redacted page. An id missing from its page's set is one whose content
  // went.
  std::map<QPDFObjGen, std::set<long long>> mcids_;
  std::set<QPDFObjGen> removed_;
  std::set<QPDFObjGen> visited_;
  bool changed_ = false;
};

// Only a form, a structure tree or a font's Unicode map can hold what this
// pass takes out; a map only when a marked text is gone from every page.
// Most drawings have none of them and are not rewritten.
bool may_hold_leftovers(const pdf::DocumentRecord& doc, const std::vector<RedactedPage>& pages,
                        const std::vector<std::string>& marked) {
  // A marked text may sit in a font's map, which the PDFium questions below do not cover, so the
  // full pass runs.
  if (!marked.empty()) return true;
  const pdfium::Pdfium& pdf = doc.pdf;
  if (pdf->FPDF_GetFormType(doc.handle()) != FORMTYPE_NONE || pdf->FPDFCatalog_IsTagged(doc.handle())) return true;
  // A page can have a structure tree even when the catalog does not call the document tagged.
  for (const RedactedPage& p : pages) {
    auto page = pdfium::load_page(pdf, doc.handle(), static_cast<int>(p.index));
    if (page && pdfium::adopt<pdfium::StructTree>(pdf, pdf->FPDF_StructTree_GetForPage(page->get()))) return true;
  }
  return false;
}

}  // namespace

std::expected<bool, std::string> remove_redacted_leftovers(pdf::DocumentRecord& doc,
                                                           const std::vector<RedactedPage>& pages,
                                                           const std::vector<std::string>& marked) {
  if (pages.empty() || !may_hold_leftovers(doc, pages, marked)) return false;
  auto document = open_object_document(doc);
  if (!document) return std::unexpected(document.error());
  try {
    // Nothing was changed, so the document is neither written nor reloaded.
    if (!Leftovers(*document->qpdf, pages, marked).run()) return false;
  } catch (const std::exception& e) {
    // Covers exceptions from qpdf on a damaged structure as well as from the number parsing above.
    return std::unexpected(std::string("could not read the document structure: ") + e.what());
  }
  auto written = write_object_document(*document);
  if (!written) return std::unexpected(written.error());
  // Errors up to here return before the reload, and true is answered only once it has succeeded.
  if (auto reloaded = reload_document_bytes(doc, std::move(*written)); !reloaded) return std::unexpected(reloaded.error());
  return true;
}

}  // namespace velmo::doc::redact
