/*
 * Draws annotations into the page content through PDFium while keeping link annotations usable.
 * flatten_annots runs the whole path: qpdf parses the document and the links are copied out as
 * text, PDFium flattens the pages in place, and, if there were links and the file is not
 * encrypted, the result is saved, the links are written into those bytes and the document is
 * reloaded from them. Links find their pages again by position alone, so the page order must stay
 * the same between collecting and restoring.
 */
#include "velmo/doc/flatten.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>

#ifndef POINTERHOLDER_TRANSITION
// The qpdf headers read this macro, so it must be set before they are included. The value 4 leaves
// out the old PointerHolder type in favour of std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDFWriter.hh>

#include "velmo/doc/object_document.h"
#include "velmo/doc/reload.h"
#include "velmo/pdf/history.h"

namespace velmo::doc {
namespace {

constexpr int kFlattenForPrint = 1;  // FLAT_PRINT
constexpr int kFlattenFail = 0;
constexpr int kFlattenSuccess = 1;

bool is_link(QPDFObjectHandle annot) {
  return annot.isDictionary() && annot.getKey("/Subtype").isNameAndEquals("/Link");
}

constexpr const char* kKeptPage = "/VelmoKeptPage";
constexpr int kMaxDepth = 32;  // action chains may loop

using PageNumbers = std::map<QPDFObjGen, std::size_t>;

// A direct copy of `object` and all it refers to, pages written as names.
// Streams (appearances) are left out: links draw nothing.
QPDFObjectHandle detached(QPDFObjectHandle object, const PageNumbers& pages, int depth) {
  // Pages are recognised by object number, so this test must come before the copying below;
  // otherwise a link's destination would pull the page's whole dictionary into the copy.
  if (object.isIndirect()) {
    if (auto page = pages.find(object.getObjGen()); page != pages.end())
      return QPDFObjectHandle::newName(kKeptPage + std::to_string(page->second));
  }
  // Levels 0 to 32 are copied and anything deeper becomes null, which ends a chain that refers
  // back to itself.
  if (depth > kMaxDepth || object.isStream()) return QPDFObjectHandle::newNull();
  if (object.isArray()) {
    QPDFObjectHandle out = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle item : object.aitems()) out.appendItem(detached(item, pages, depth + 1));
    return out;
  }
  if (object.isDictionary()) {
    QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
    // Both keys lead back up out of the link. restore_link_annots sets P again once the link has
    // its new page.
    for (auto [key, value] : object.ditems())
      if (key != "/P" && key != "/Parent") out.replaceKey(key, detached(value, pages, depth + 1));
    return out;
  }
  // Writing out the resolved value and parsing it again gives a direct object, so no reference
  // into the old file stays in the copy.
  return QPDFObjectHandle::parse(object.unparseResolved());
}

// Names written by `detached` turned back into references to the pages.
void reattach(QPDFObjectHandle object, const std::vector<QPDFObjectHandle>& pages) {
  // Answers none for a value that is no page name, the page for a valid index, and null for an
  // index past the last page. For example /VelmoKeptPage2 leaves "2", which is the third page.
  auto page_of = [&](QPDFObjectHandle value) -> std::optional<QPDFObjectHandle> {
    if (!value.isName()) return std::nullopt;
    const std::string name = value.getName();
    if (!name.starts_with(kKeptPage)) return std::nullopt;
    const std::size_t index = std::stoul(name.substr(std::string_view(kKeptPage).size()));
    return index < pages.size() ? pages[index] : QPDFObjectHandle::newNull();
  };
  if (object.isArray()) {
    for (int i = 0; i < object.getArrayNItems(); ++i) {
      QPDFObjectHandle item = object.getArrayItem(i);
      // A page put in here is not descended into; the walk would otherwise go on through the
      // page's own objects.
      if (auto page = page_of(item)) object.setArrayItem(i, *page);
      else reattach(item, pages);
    }
  } else if (object.isDictionary()) {
    for (auto [key, value] : object.ditems()) {
      if (auto page = page_of(value)) object.replaceKey(key, *page);
      else reattach(value, pages);
    }
  }
}

// The page's links, before PDFium's flatten drops its annotation list.
std::expected<void, std::string> flatten_pages(pdf::DocumentRecord& doc) {
  const pdfium::Pdfium& pdf = doc.pdf;
  // Pages opened earlier would still hold content read before the flatten.
  doc.release_open_pages();
  const int count = pdf->FPDF_GetPageCount(doc.handle());
  for (int i = 0; i < count; ++i) {
    auto page = pdfium::load_page(pdf, doc.handle(), i);
    if (!page) return std::unexpected(page.error());
    const int result = pdf->FPDFPage_Flatten(page->get(), kFlattenForPrint);
    // Pages before the failing one are already flattened by now, so a caller must be ready to go
    // back to an earlier state. The message counts pages from 1.
    if (result == kFlattenFail) return std::unexpected(std::string("PDFium could not flatten page ") + std::to_string(i + 1));
    // A flattened page needs its content stream written out; a page with nothing to flatten gives
    // neither result and is passed over.
    if (result == kFlattenSuccess && !pdf->FPDFPage_GenerateContent(page->get()))
      return std::unexpected(std::string("PDFium could not write the content of page ") + std::to_string(i + 1));
  }
  return {};
}

std::vector<std::uint32_t> page_uids(const pdf::DocumentRecord& doc) {
  std::vector<std::uint32_t> uids;
  uids.reserve(doc.pages.size());
  for (const pdf::PageEntry& page : doc.pages) uids.push_back(page.uid);
  return uids;
}

}  // namespace

std::vector<PageLinks> collect_links(QPDF& qpdf) {
  std::vector<PageLinks> out;
  std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
  PageNumbers numbers;
  // The map must cover all pages before the first link is copied, since a link on page 1 may point
  // to the last page. These indexes count from 0, while page_number below counts from 1.
  for (std::size_t i = 0; i < pages.size(); ++i) numbers.emplace(pages[i].getObjGen(), i);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    PageLinks page{static_cast<std::uint32_t>(i + 1), {}};
    QPDFObjectHandle annots = pages[i].isDictionary() ? pages[i].getKey("/Annots") : QPDFObjectHandle::newNull();
    if (annots.isArray()) {
      for (QPDFObjectHandle entry : annots.aitems())
        if (is_link(entry)) page.links.push_back(KeptLink{detached(entry, numbers, 0).unparse()});
    }
    out.push_back(std::move(page));
  }
  return out;
}

std::expected<void, std::string> flatten_annots(pdf::DocumentRecord& doc) {
  auto before = open_object_document(doc);
  if (!before) return std::unexpected(before.error());
  std::vector<PageLinks> links;
  try {
    links = collect_links(*before->qpdf);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  // The links are held as plain text by now, so the parsed file is no longer needed.
  before->qpdf.reset();

  if (auto flat = flatten_pages(doc); !flat) return flat;
  pdf::refresh_page_sizes(doc, page_uids(doc));

  const bool any_link = std::ranges::any_of(links, [](const PageLinks& p) { return !p.links.empty(); });
  // An encrypted file would need its links encrypted anew: they stay out.
  if (!any_link || doc.encrypted) return {};
  auto saved = pdfium::save_document(doc.pdf, doc.handle());
  if (!saved) return std::unexpected(saved.error());
  auto restored = restore_link_annots(*saved, links);
  if (!restored) return std::unexpected(restored.error());
  return reload_document_bytes(doc, std::move(*restored));
}

std::expected<std::string, std::string> restore_link_annots(const std::string& bytes,
                                                            const std::vector<PageLinks>& pages) {
  try {
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    // qpdf reads from the given memory without copying it, so the bytes must outlive the QPDF
    // object.
    qpdf.processMemoryFile("flattened", bytes.data(), bytes.size());
    const std::vector<QPDFObjectHandle> file_pages = qpdf.getAllPages();
    for (const PageLinks& page : pages) {
      // Testing for 0 keeps the subtraction below from wrapping round; page 3 of a two-page file
      // is skipped too.
      if (page.links.empty() || page.page_number == 0 || page.page_number > file_pages.size()) continue;
      QPDFObjectHandle page_object = file_pages[page.page_number - 1];
      std::vector<QPDFObjectHandle> refs;
      for (const KeptLink& link : page.links) {
        QPDFObjectHandle copy = QPDFObjectHandle::parse(link.dictionary, "kept link");
        reattach(copy, file_pages);
        QPDFObjectHandle object = qpdf.makeIndirectObject(copy);
        // P is set after reattach has run, or that walk would follow it into the page.
        object.replaceKey("/P", page_object);
        refs.push_back(object);
      }
      if (!page_object.isDictionary()) throw std::runtime_error("page " + std::to_string(page.page_number) + " is not a dictionary");
      QPDFObjectHandle annots = page_object.getKey("/Annots");
      if (annots.isArray() && !annots.isIndirect()) {
        for (const QPDFObjectHandle& ref : refs) annots.appendItem(ref);
      } else {
        page_object.replaceKey("/Annots", QPDFObjectHandle::newArray(refs));
      }
    }
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace velmo::doc
