/*
 * Answers the engine's read-only questions about pages: line segments, word boxes, the outline,
 * and two ways to compare a page with an earlier one. The serve_ functions take a request, look up
 * the document, and send a result or an error through the request's reply. Page content comes
 * through kept_doc_page, which shares one loaded page per document, so a handle must be finished
 * with before another page of that document is asked for. The functions at the end are the
 * callers' side: they send a request and turn the answer into bytes or JSON.
 */
#include "velmo/pdf/page_queries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stack>

#include "velmo/pdf/commands.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/pdf/render.h"
#include "velmo/text/utf8.h"
#include "velmo/pdf/word_boxes.h"

namespace velmo::pdf {
namespace {

// The reply when the engine has no comparison function set for the request.
const char* kCompareMissing = "comparison is not available yet";

// The document's kept page (see PageCache): valid until the next page of the
// same document is asked for.
std::expected<FPDF_PAGE, std::string> kept_doc_page(EngineContext& engine, DocId id, std::uint64_t page) {
  auto doc = find_engine_doc(engine, id);
  if (!doc) return std::unexpected(doc.error());
  EngineDoc& d = **doc;
  if (page >= d.pages.size()) return std::unexpected(std::string("PageIndexOutOfBounds"));
  return d.rendered_page.get(engine.pdfium, d.handle(), page, d.pages[page]);
}

// A bookmark names its target either directly or through an action, so the action is tried when
// there is no direct destination. A bookmark that leads to no page of this document gives nullopt,
// and the outline still lists it.
std::optional<std::uint32_t> bookmark_page(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_BOOKMARK mark) {
  FPDF_DEST dest = pdf->FPDFBookmark_GetDest(document, mark);
  if (!dest) {
    if (FPDF_ACTION action = pdf->FPDFBookmark_GetAction(mark)) dest = pdf->FPDFAction_GetDest(document, action);
  }
  if (!dest) return std::nullopt;
  int index = pdf->FPDFDest_GetDestPageIndex(document, dest);
  if (index < 0) return std::nullopt;
  return static_cast<std::uint32_t>(index);
}

std::string bookmark_title(const pdfium::Pdfium& pdf, FPDF_BOOKMARK mark) {
  std::string title = pdfium::get_text([&](FPDF_WCHAR* buffer, unsigned long length) {
    return pdf->FPDFBookmark_GetTitle(mark, buffer, length);
  });
  return std::string(velmo::text::trim_unicode_white_space(title));
}

// Renders one side of the overlay comparison, its markup annotations hidden.
std::expected<Bytes, std::string> overlay_side(EngineContext& engine, DocId id, std::uint64_t page, const Region& region) {
  auto doc = find_engine_doc(engine, id);
  if (!doc) return std::unexpected(doc.error());
  auto loaded = kept_doc_page(engine, id, page);
  if (!loaded) return std::unexpected(loaded.error());
  // The kept page may have been loaded for a request that needed no preparing, such as one for
  // words, so it is prepared here before it is drawn.
  if (auto prepared = prepare_page(engine.pdfium, **doc, page, *loaded); !prepared)
    return std::unexpected(prepared.error());
  return render_page_rgba(engine.pdfium, *loaded, region, kViewerMaxSide, (*doc)->form_handle());
}

// The same side left in PDFium's bitmap, which `kept` then owns.
std::expected<BgrxPixels, std::string> overlay_side_bgrx(EngineContext& engine, DocId id, std::uint64_t page,
                                                         const Region& region, std::optional<BgrxRender>& kept) {
  auto doc = find_engine_doc(engine, id);
  if (!doc) return std::unexpected(doc.error());
  auto loaded = kept_doc_page(engine, id, page);
  if (!loaded) return std::unexpected(loaded.error());
  if (auto prepared = prepare_page(engine.pdfium, **doc, page, *loaded); !prepared)
    return std::unexpected(prepared.error());
  auto rendered = render_page_bgrx(engine.pdfium, *loaded, region, kViewerMaxSide, (*doc)->form_handle());
  if (!rendered) return std::unexpected(rendered.error());
  kept.emplace(std::move(*rendered));
  // The returned view only points into the bitmap, so `kept` has to outlive its use.
  return BgrxPixels{kept->pixels, kept->stride, kept->width, kept->height};
}

}  // namespace

std::vector<float> page_word_boxes(const pdfium::Pdfium& pdf, FPDF_PAGE page) {
  std::vector<float> out;
  const PageGeometry geometry = page_geometry(pdf, page);
  auto text = pdfium::load_text_page(pdf, page);
  if (!text) return out;
  // PDFium reports failure as -1, which counts as no characters; the upper limit bounds the work
  // on a very dense page.
  int count = std::min(std::max(pdf->FPDFText_CountChars(text->get()), 0), kMaxWordChars);
  WordBuilder words(geometry, out);
  for (int i = 0; i < count; ++i) {
    if (is_word_separator(pdf->FPDFText_GetUnicode(text->get(), i))) {
      words.separator();
      continue;
    }
    CharBox box;
    // A character without a box is skipped but does not end the word, unlike a separator.
    if (!pdf->FPDFText_GetCharBox(text->get(), i, &box.left, &box.right, &box.bottom, &box.top)) continue;
    words.character(box);
  }
  // The last word may have no separator after it, so it has to be closed here.
  words.finish();
  return out;
}

// Walks the bookmark tree depth first with its own stack, each parent before its children and the
// children before the parent's next sibling. For A with child A1, followed by B, the stack goes
// from A to B, then B and A1, then B, and the result is A at depth 0, A1 at 1, B at 0. A page
// without bookmarks in its document gives an empty list.
std::vector<OutlineEntry> document_outline(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document) {
  std::vector<OutlineEntry> out;
  std::vector<std::pair<FPDF_BOOKMARK, std::uint32_t>> stack;
  if (FPDF_BOOKMARK first = pdf->FPDFBookmark_GetFirstChild(document, nullptr)) stack.emplace_back(first, 0);
  // The limit on entries also ends the walk when a damaged file links its bookmarks in a circle.
  while (!stack.empty() && out.size() < kMaxOutlineEntries) {
    // Copied out of the stack, because the top slot is overwritten or popped before the bookmark
    // is used.
    auto [mark, depth] = stack.back();
    if (FPDF_BOOKMARK next = pdf->FPDFBookmark_GetNextSibling(document, mark)) stack.back().first = next;
    else stack.pop_back();
    out.push_back(OutlineEntry{bookmark_title(pdf, mark), bookmark_page(pdf, document, mark), depth});
    // Bookmarks at the greatest depth are listed themselves, but their children are left out.
    if (depth < kMaxOutlineDepth) {
      if (FPDF_BOOKMARK child = pdf->FPDFBookmark_GetFirstChild(document, mark)) stack.emplace_back(child, depth + 1);
    }
  }
  return out;
}

std::vector<VectorItem> collect_page_vectors(const pdfium::Pdfium& pdf, FPDF_PAGE page) {
  const PageGeometry geometry = page_geometry(pdf, page);
  auto text = pdfium::load_text_page(pdf, page);
  // A page whose text can't be loaded still gives its vectors; the collector then gets a null text
  // page.
  FPDF_TEXTPAGE text_page = text ? text->get() : nullptr;
  std::vector<VectorItem> items;
  int count = std::max(0, pdf->FPDFPage_CountObjects(page));
  // Objects are walked in page order from an identity matrix at nesting level 0, and no further
  // object is started once the item limit is reached.
  for (int i = 0; i < count && items.size() < kMaxVectorItems; ++i)
    collect_vector_items(pdf, pdf->FPDFPage_GetObject(page, i), Matrix{}, geometry, text_page, items, 0);
  return items;
}

void serve_page_vectors(EngineContext& engine, request::PageVectors& r) {
  // The handle belongs to the document's cache, so it is used at once and not closed here.
  auto page = kept_doc_page(engine, r.doc, r.page);
  if (!page) return send_reply(r.reply, std::unexpected(page.error()));
  send_reply(r.reply, page_segments(engine.pdfium, *page));
}

void serve_page_words(EngineContext& engine, request::PageWords& r) {
  auto page = kept_doc_page(engine, r.doc, r.page);
  if (!page) return send_reply(r.reply, std::unexpected(page.error()));
  send_reply(r.reply, page_word_boxes(engine.pdfium, *page));
}

void serve_outline(EngineContext& engine, request::Outline& r) {
  auto doc = find_engine_doc(engine, r.doc);
  if (!doc) return send_reply(r.reply, std::unexpected(doc.error()));
  send_reply(r.reply, document_outline(engine.pdfium, (*doc)->handle()));
}

void serve_overlay(EngineContext& engine, request::Overlay& r) {
  auto size_a = find_engine_page(engine, r.doc, r.page);
  if (!size_a) return send_reply(r.reply, std::unexpected(size_a.error()));
  auto size_b = find_engine_page(engine, r.prev_doc, r.prev_page);
  if (!size_b) return send_reply(r.reply, std::unexpected(size_b.error()));
  // An empty window has no pixels to compare; a render would still make one.
  if (r.region.w == 0 || r.region.h == 0) return send_reply(r.reply, make_image_buffer(r.region.w, r.region.h));
  Region region_b = r.region;
  // Scales the earlier page so that both come out equally large: with first sizes of 1200 and 600,
  // scale 1 becomes 2 for the earlier page. The floor of 1 keeps a page of no size from dividing
  // by zero.
  region_b.scale = r.region.scale * size_a->first / std::max(size_b->first, 1.0f);
  if (engine.compare.overlay_of_renders) {
    // These own the two bitmaps the comparison reads through plain pointers, so they are declared
    // outside the callbacks and live until the picture is made.
    std::optional<BgrxRender> kept_a, kept_b;
    auto picture = engine.compare.overlay_of_renders(
        [&] { return overlay_side_bgrx(engine, r.doc, r.page, r.region, kept_a); },
        [&] { return overlay_side_bgrx(engine, r.prev_doc, r.prev_page, region_b, kept_b); });
    return send_reply(r.reply, std::move(picture));
  }
  // The sides are rendered in turn, each into its own bytes, so both may come from one document
  // even though the second replaces the kept page.
  auto a = overlay_side(engine, r.doc, r.page, r.region);
  if (!a) return send_reply(r.reply, std::unexpected(a.error()));
  auto b = overlay_side(engine, r.prev_doc, r.prev_page, region_b);
  if (!b) return send_reply(r.reply, std::unexpected(b.error()));
  if (!engine.compare.overlay_diff) return send_reply(r.reply, std::unexpected(std::string(kCompareMissing)));
  // Both renders clamp the window the same way, so they agree in size; the
  // comparison reads no further than the smaller of them.
  const std::uint32_t w = std::min(image_width(*a), image_width(*b));
  const std::uint32_t h = std::min(image_height(*a), image_height(*b));
  // Both buffers begin with the image header, which the comparison must not read as pixels.
  send_reply(r.reply, engine.compare.overlay_diff(a->data() + kImageHeaderSize, b->data() + kImageHeaderSize, w, h));
}

void serve_vector_diff(EngineContext& engine, request::VectorDiff& r) {
  auto size_a = find_engine_page(engine, r.doc, r.page);
  if (!size_a) return send_reply(r.reply, std::unexpected(size_a.error()));
  auto size_b = find_engine_page(engine, r.prev_doc, r.prev_page);
  if (!size_b) return send_reply(r.reply, std::unexpected(size_b.error()));
  // Each side's page is walked before the other is asked for: with both in one
  // document, asking for the second replaces the first.
  auto page_a = kept_doc_page(engine, r.doc, r.page);
  if (!page_a) return send_reply(r.reply, std::unexpected(page_a.error()));
  auto items_a = collect_page_vectors(engine.pdfium, *page_a);
  auto page_b = kept_doc_page(engine, r.prev_doc, r.prev_page);
  if (!page_b) return send_reply(r.reply, std::unexpected(page_b.error()));
  auto items_b = collect_page_vectors(engine.pdfium, *page_b);
  // Brings the earlier page's items to the current page's size before comparing, points, boxes and
  // stroke widths alike. A page that was merely printed at another size then compares as equal.
  const float factor = size_a->first / std::max(size_b->first, 1.0f);
  for (VectorItem& item : items_b) {
    for (float& v : item.points) v *= factor;
    for (float& v : item.bbox) v *= factor;
    item.stroke_width *= factor;
  }
  if (!engine.compare.vector_diff) return send_reply(r.reply, std::unexpected(std::string(kCompareMissing)));
  // The tolerance is 0.3 % of the page diagonal, but at least 6. A 2384 by 1684 page has a
  // diagonal of about 2919 and gets about 8.8; a 612 by 792 page would get 3 and is raised to 6.
  const float tolerance = std::max(0.003f * std::hypot(size_a->first, size_a->second), 6.0f);
  send_reply(r.reply, engine.compare.vector_diff(items_a, items_b, tolerance));
}

Bytes floats_to_le_bytes(const std::vector<float>& values) {
  Bytes out(values.size() * 4);
  // The floats are copied as they lie in memory, which gives little-endian bytes only on a
  // little-endian machine; elsewhere the build stops here.
  static_assert(std::endian::native == std::endian::little);
  // An empty vector's data() may be null, and memcpy must never see null.
  if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
  return out;
}

BytesResult page_vectors(EngineHandle& engine, DocId doc, std::uint64_t page) {
  // The reply sender travels inside the request, and the engine's answer or error comes back as
  // the result of the call.
  auto floats = engine.call<std::vector<float>>([&](ReplySender<std::vector<float>> reply) {
    return EngineRequest(request::PageVectors{doc, page, std::move(reply)});
  });
  if (!floats) return std::unexpected(floats.error());
  return floats_to_le_bytes(*floats);
}

BytesResult page_words(EngineHandle& engine, DocId doc, std::uint64_t page) {
  auto floats = engine.call<std::vector<float>>([&](ReplySender<std::vector<float>> reply) {
    return EngineRequest(request::PageWords{doc, page, std::move(reply)});
  });
  if (!floats) return std::unexpected(floats.error());
  return floats_to_le_bytes(*floats);
}

CommandResult outline(EngineHandle& engine, DocId doc) {
  auto entries = engine.call<std::vector<OutlineEntry>>([&](ReplySender<std::vector<OutlineEntry>> reply) {
    return EngineRequest(request::Outline{doc, std::move(reply)});
  });
  if (!entries) return std::unexpected(entries.error());
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const OutlineEntry& e : *entries) {
    nlohmann::ordered_json entry;
    entry["title"] = e.title;
    // A bookmark without a target page keeps its entry with a null page, so its children still
    // follow a parent in the list.
    entry["page"] = e.page ? nlohmann::ordered_json(*e.page) : nlohmann::ordered_json(nullptr);
    entry["depth"] = e.depth;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace velmo::pdf
