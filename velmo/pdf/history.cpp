/*
 * Takes, restores and releases full copies of an open document, and measures its pages after a
 * change. A restore keeps a copy of the present state, loads the older copy, swaps it in and gives
 * every page a new size and revision. Rolling back a failed step runs the same restore, then puts
 * the earlier page entries back over the refreshed ones.
 */
#include "velmo/pdf/history.h"

#include <cmath>
#include <utility>

#include "velmo/pdf/engine_doc.h"

namespace velmo::pdf {

void push_doc_history(EngineDoc& doc, DocHistoryEntry entry) { doc.history.push(std::move(entry)); }

std::expected<std::size_t, std::string> take_snapshot(DocumentRecord& doc) {
  auto bytes = pdfium::save_document(doc.pdf, doc.handle(), 0);
  if (!bytes) return std::unexpected(bytes.error());
  return doc.snapshots.keep(std::move(*bytes));
}

std::expected<std::size_t, std::string> restore_snapshot(DocumentRecord& doc, std::size_t index) {
  doc.release_open_pages();
  auto before = take_snapshot(doc);
  if (!before) return std::unexpected(before.error());
  auto bytes = doc.snapshots.bytes(index);
  if (!bytes) return std::unexpected(bytes.error());
  auto loaded = pdfium::load_document(doc.pdf, std::move(*bytes), doc.password);
  if (!loaded) return std::unexpected(loaded.error().text);
  // Page entries stand for PDFium's pages by position, so the counts must agree. Up to here the
  // current document is still in place, and a failure leaves its content alone.
  if (doc.pdf->FPDF_GetPageCount(loaded->get()) != static_cast<int>(doc.pages.size()))
    return std::unexpected(std::string("snapshot does not match the page list"));
  // The fonts and the form handle belong to the old document and go before
  // it.
  doc.fonts.clear();
  doc.form.reset();
  doc.document = std::move(*loaded);
  if (doc.pdf->FPDF_GetFormType(doc.handle()) != FORMTYPE_NONE) {
    if (auto form = pdfium::FormFill::init(doc.pdf, doc.handle())) doc.form.emplace(std::move(*form));
  }
  std::vector<std::uint32_t> uids;
  for (const PageEntry& page : doc.pages) uids.push_back(page.uid);
  refresh_page_sizes(doc, uids);
  return *before;
}

std::expected<void, std::string> roll_back_failed_step(DocumentRecord& doc, std::size_t index,
                                                       std::vector<PageEntry> pages_before) {
  // The old list goes in first because restore_snapshot checks the snapshot's page count against
  // doc.pages.
  std::vector<PageEntry> pages_after = std::exchange(doc.pages, pages_before);
  if (auto restored = restore_snapshot(doc, index); !restored) {
    doc.pages = std::move(pages_after);
    return std::unexpected(restored.error());
  }
  // The restore gave the entries new revisions, so the old ones are put back a second time. The
  // counter doc.revision keeps its higher value, so no number is given out twice.
  doc.pages = std::move(pages_before);
  return {};
}

void history_page_refs(EngineDoc& doc) {
  std::set<std::size_t> referenced = doc.history.referenced_snapshots();
  if (doc.text_edit && doc.text_edit->start_snapshot) referenced.insert(*doc.text_edit->start_snapshot);
  doc.snapshots.release_unreferenced(referenced);
}

void refresh_page_sizes(DocumentRecord& doc, const std::vector<std::uint32_t>& uids) {
  for (std::uint32_t uid : uids) {
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
      if (doc.pages[i].uid != uid) continue;
      auto [w, h] = page_size_or_letter(doc.pdf, doc.handle(), static_cast<int>(i));
      doc.pages[i].rev = ++doc.revision;
      doc.pages[i].w = w;
      doc.pages[i].h = h;
      break;
    }
  }
}

namespace {

// Converting a double outside the range of int is undefined in C++, so such values end at the
// nearest limit and NaN gives 0.
int device_units(double value) {
  if (std::isnan(value)) return 0;
  if (value > 2147483520.0) return 2147483647;
  if (value < -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(value);
}

}  // namespace

std::expected<PageViewTransform, std::string> page_view_transform(const DocumentRecord& doc, FPDF_PAGE page) {
  return view_transform(doc.pdf, page);
}

std::expected<PageViewTransform, std::string> view_transform(const pdfium::Pdfium& pdf, FPDF_PAGE page) {
  const double width = pdf->FPDF_GetPageWidthF(page);
  const double height = pdf->FPDF_GetPageHeightF(page);
  const int size_x = device_units(width * 16);
  const int size_y = width > 0 ? device_units(height * size_x / width) : device_units(height * 16);
  std::array<std::array<double, 2>, 3> mapped{};
  // On an unrotated 612 by 792 page the target is 9792 by 12672 units. The points land at (0,
  // 792), (1000, 792) and (0, -208), which gives the axes (1, 0) and (0, -1). The distance of 1000
  // keeps the rounding to whole units small.
  const std::array<std::array<double, 2>, 3> points{{{0, 0}, {1000, 0}, {0, 1000}}};
  for (int k = 0; k < 3; ++k) {
    int dx = 0, dy = 0;
    if (!pdf->FPDF_PageToDevice(page, 0, 0, size_x, size_y, 0, points[k][0], points[k][1], &dx, &dy))
      return std::unexpected(pdfium::last_error_text(pdf));
    mapped[k] = {dx / 16.0, dy / 16.0};
  }
  auto [a, b, c] = mapped;
  return PageViewTransform{{float(a[0]), float(a[1])},
                           {float((b[0] - a[0]) / 1000), float((b[1] - a[1]) / 1000)},
                           {float((c[0] - a[0]) / 1000), float((c[1] - a[1]) / 1000)}};
}

}  // namespace velmo::pdf
