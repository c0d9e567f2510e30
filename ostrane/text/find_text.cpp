/*
 * Finds a text in a run of pages and turns the hits into JSON. Both searches cut the run with
 * run_end, so an answer's next never passes its total. The find bar's search leaves the matching
 * to match_page_text and goes through find_hits_with, which puts each page's uid on its hits; the
 * plain search drives PDFium's own find calls page by page and maps the rectangles through device
 * pixels. Results leave as a JSON tree or directly as text, and the two forms have to agree member
 * for member.
 */
#include "ostrane/text/find_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "velmo/base/json/write.h"
#include "velmo/pdf/page_text.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/pdf/search_answer_text.h"

namespace ostrane::text {
namespace {

using velmo::pdfium::Pdfium;

// The sum is made in 64 bits and capped, so it cannot wrap: total 100, from 95 and count
// 4294967295 end at 100. A from past the total also answers the total, so the end can be smaller
// than from.
std::uint32_t run_end(std::uint32_t total, std::uint32_t from, std::uint32_t count) {
  const std::uint64_t end =
      std::min<std::uint64_t>(std::uint64_t{from} + count, std::numeric_limits<std::uint32_t>::max());
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, end));
}

nlohmann::ordered_json box_json(const ViewBox& box) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  // Widened to a plain double, 0.1f would print as 0.10000000149011612; json_f32 keeps it at 0.1.
  for (float v : box) out.push_back(velmo::json::json_f32(v));
  return out;
}

nlohmann::ordered_json boxes_json(const std::vector<ViewBox>& boxes) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const ViewBox& box : boxes) out.push_back(box_json(box));
  return out;
}

// A pixel count as PDFium's int: past its range the largest, not a number 0.
int clamped_pixels(double pixels) {
  // NaN compares false with both bounds, so the clamp would let it through to a cast that is
  // undefined.
  if (std::isnan(pixels)) return 0;
  return static_cast<int>(std::clamp(pixels, static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max())));
}

// The plain search maps through 8 device pixels per point of page width,
// the height in the page's proportions.
struct Viewport {
  int width = 0, height = 0;
};

Viewport search_viewport(const Pdfium& pdf, FPDF_PAGE page) {
  const double width = pdf->FPDF_GetPageWidthF(page);
  const double height = pdf->FPDF_GetPageHeightF(page);
  // A 612 x 792 page gives 4896 pixels across and 792 * 4896 / 612 = 6336 down. A page without a
  // width takes 8 pixels per point for its height too, which avoids dividing by zero.
  const int pixels_wide = clamped_pixels(width * 8);
  return {pixels_wide, clamped_pixels(width > 0 ? height * pixels_wide / width : height * 8)};
}

// Maps two opposite corners of a page-space rectangle to pixels and answers x, y, width and height
// in points, y downward. If PDFium cannot map a corner, its last error is the answer.
std::expected<ViewBox, std::string> device_rect(const Pdfium& pdf, FPDF_PAGE page, const Viewport& v, double left,
                                                double top, double right, double bottom) {
  const float l = static_cast<float>(left), t = static_cast<float>(top);
  const float r = static_cast<float>(right), b = static_cast<float>(bottom);
  // Page space has y upward, so the larger y is the top; sorting first makes the order in which
  // the edges arrive irrelevant.
  const double x0 = std::min(l, r), x1 = std::max(l, r), y_top = std::max(t, b), y_bottom = std::min(t, b);
  int ax = 0, ay = 0, bx = 0, by = 0;
  if (!pdf->FPDF_PageToDevice(page, 0, 0, v.width, v.height, 0, x0, y_top, &ax, &ay) ||
      !pdf->FPDF_PageToDevice(page, 0, 0, v.width, v.height, 0, x1, y_bottom, &bx, &by))
    return std::unexpected(velmo::pdfium::last_error_text(pdf));
  // Whole pixels over 8 give multiples of 1/8 point: pixels 801 and 1003 become x 100.125 and
  // width 25.25. On a turned page either corner can come out left or on top, hence the minimum and
  // the absolute difference.
  return ViewBox{static_cast<float>(std::min(ax, bx)) / 8, static_cast<float>(std::min(ay, by)) / 8,
                 static_cast<float>(std::abs(ax - bx)) / 8, static_cast<float>(std::abs(ay - by)) / 8};
}

std::expected<void, std::string> search_one_page(const Pdfium& pdf, FPDF_PAGE page, FPDF_TEXTPAGE text,
                                                 const velmo::pdfium::WideString& query, std::uint32_t index,
                                                 std::uint32_t uid, std::vector<SearchHit>& hits) {
  // Flags 0 ask for any case and allow matches inside words; index 0 starts at the page's first
  // character.
  auto search = velmo::pdfium::adopt<velmo::pdfium::Search>(pdf, pdf->FPDFText_FindStart(text, query.get(), 0, 0));
  // A search that PDFium does not start counts as a page without hits, not as a failure.
  if (!search) return {};
  const Viewport viewport = search_viewport(pdf, page);
  while (pdf->FPDFText_FindNext(search.get())) {
    const int first = pdf->FPDFText_GetSchResultIndex(search.get());
    const int count = pdf->FPDFText_GetSchCount(search.get());
    SearchHit hit{uid, index, {}};
    // FPDFText_GetRect reads from the list that FPDFText_CountRects last made, so the count has to
    // be asked for this hit's range first. A rectangle that cannot be read ends the list and keeps
    // those before it.
    for (int i = 0; i < pdf->FPDFText_CountRects(text, first, count); ++i) {
      double left = 0, top = 0, right = 0, bottom = 0;
      if (!pdf->FPDFText_GetRect(text, i, &left, &top, &right, &bottom)) break;
      auto rect = device_rect(pdf, page, viewport, left, top, right, bottom);
      if (!rect) return std::unexpected(rect.error());
      hit.rects.push_back(*rect);
    }
    // Dropping a hit without rectangles is what keeps SearchHit's promise that rects is never
    // empty.
    if (!hit.rects.empty()) hits.push_back(std::move(hit));
  }
  return {};
}

// {hits: [{uid, page, rects, …more}], next, total}
template <class Run, class More>
nlohmann::ordered_json run_json(const Run& run, More&& more) {
  nlohmann::ordered_json hits = nlohmann::ordered_json::array();
  for (const auto& hit : run.hits) {
    nlohmann::ordered_json h;
    h["uid"] = hit.uid;
    h["page"] = hit.page;
    h["rects"] = boxes_json(hit.rects);
    // Runs after the shared members are set: ordered_json writes members as they were inserted, so
    // the extras come last, as in run_text.
    more(hit, h);
    hits.push_back(std::move(h));
  }
  nlohmann::ordered_json out;
  out["hits"] = std::move(hits);
  out["next"] = run.next;
  out["total"] = run.total;
  return out;
}

// The run's hits as the drawing app's search finds them, `search` being one
// of its ways of splitting the run, each hit under its page's uid.
template <class Search>
std::expected<FindResult, std::string> find_hits_with(PageUids pages, const FindQuery& query, Search&& search) {
  FindResult result;
  result.total = static_cast<std::uint32_t>(pages.size());
  result.next = run_end(result.total, query.from, query.count);
  // The subtraction below needs from < next: from 150 with 100 pages would wrap around. Count 0
  // also ends here, with next equal to from.
  if (query.from >= result.next) return result;
  const velmo::pdf::SearchQuery asked{query.query, query.from, result.next - query.from, query.match_case,
                                      query.whole_word};
  auto run = search(asked);
  if (!run) return std::unexpected(run.error());
  for (velmo::pdf::SearchHit& hit : run->hits) {
    // A hit beyond the uid list has no uid to carry and is left out; the check also guards the
    // index in the next statement.
    if (hit.page >= pages.size()) continue;
    result.hits.push_back({pages[hit.page], hit.page, std::move(hit.rects), std::move(hit.before),
                           std::move(hit.text), std::move(hit.after)});
  }
  return result;
}

// The same as `write_json(run_json(run, more))`, `more_text` writing the
// members `more` adds.
template <class Run, class MoreText>
std::string run_text(const Run& run, MoreText&& more_text) {
  // Keys go out in the order run_json inserts them; a member added to one has to be added to the
  // other at the same place.
  return velmo::pdf::search_answer_text(run, [&](const auto& hit, velmo::json::JsonTextWriter& out) {
    out.key("uid");
    out.number(hit.uid);
    out.key("page");
    out.number(hit.page);
    out.key("rects");
    velmo::pdf::write_rects(out, hit.rects);
    more_text(hit, out);
  });
}

}  // namespace

std::expected<FindResult, std::string> find_text_hits(const Pdfium& pdf, FPDF_DOCUMENT document, PageUids pages,
                                                      const FindQuery& query, std::size_t most_processes) {
  return find_hits_with(pages, query, [&](const velmo::pdf::SearchQuery& asked) {
    return velmo::pdf::match_page_text(pdf, document, asked, most_processes);
  });
}

// The optional stays the caller's and is handed on by reference, so what this run leaves in it is
// there for the next one.
std::expected<FindResult, std::string> find_text_hits(const Pdfium& pdf, FPDF_DOCUMENT document, PageUids pages,
                                                      const FindQuery& query,
                                                      std::optional<velmo::pdf::SearchWorkers>& workers,
                                                      std::uint64_t jobs) {
  return find_hits_with(pages, query, [&](const velmo::pdf::SearchQuery& asked) {
    return velmo::pdf::match_page_text(pdf, document, asked, workers, jobs);
  });
}

std::expected<SearchResult, std::string> search_doc(const Pdfium& pdf, FPDF_DOCUMENT document, PageUids pages,
                                                    const std::string& query, std::uint32_t from, std::uint32_t count) {
  SearchResult result;
  // The count is signed; a negative one turned unsigned would be a huge total.
  result.total = static_cast<std::uint32_t>(std::max(0, pdf->FPDF_GetPageCount(document)));
  result.next = run_end(result.total, from, count);
  for (std::uint32_t index = from; index < result.next; ++index) {
    auto page = velmo::pdfium::load_page(pdf, document, static_cast<int>(index));
    if (!page) return std::unexpected(page.error());
    auto text = velmo::pdfium::load_text_page(pdf, page->get());
    if (!text) return std::unexpected(text.error());
    // Tested after the page and its text have loaded, so a load error is reported first, and a run
    // that covers no page succeeds even with an empty query.
    if (query.empty()) return std::unexpected(std::string("TextSearchTargetIsEmpty"));
    const velmo::pdfium::WideString wide(query);
    // PDFium may count more pages than the list has uids; such a page is still searched and
    // reports uid 0, whereas find_hits_with drops its hits.
    const std::uint32_t uid = index < pages.size() ? pages[index] : 0;
    // A failing page ends the whole run, and the hits of the pages before it are lost with the
    // result.
    if (auto searched = search_one_page(pdf, page->get(), text->get(), wide, index, uid, result.hits); !searched)
      return std::unexpected(searched.error());
  }
  return result;
}

nlohmann::ordered_json find_result_json(const FindResult& result) {
  return run_json(result, [](const FindHit& hit, nlohmann::ordered_json& h) {
    h["before"] = hit.before;
    h["text"] = hit.text;
    h["after"] = hit.after;
  });
}

nlohmann::ordered_json search_result_json(const SearchResult& result) {
  return run_json(result, [](const SearchHit&, nlohmann::ordered_json&) {});
}

std::string find_result_text(const FindResult& result) {
  return run_text(result, [](const FindHit& hit, velmo::json::JsonTextWriter& out) { velmo::pdf::write_context(out, hit); });
}

std::string search_result_text(const SearchResult& result) {
  return run_text(result, [](const SearchHit&, velmo::json::JsonTextWriter&) {});
}

}  // namespace ostrane::text
