// What a page says, read on the engine thread: its plain text, the text inside
// a view rectangle, its links, the document's word count and text export, and
// text search over a run of pages. Every rectangle is in view space.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "velmo/pdf/child_process_work.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::pdf {

inline constexpr std::size_t kMaxPageLinks = 2000;
inline constexpr std::size_t kMaxSearchHits = 20'000;
inline constexpr int kHitContextChars = 40;

// One link of a page: exactly one of `page` and `uri` is set.
struct PageLink {
  std::array<float, 4> rect{};
  std::optional<std::uint32_t> page;
  std::optional<std::string> uri;
};

struct SearchQuery {
  std::string query;
  std::uint32_t from = 0;
  std::uint32_t count = 0;
  bool match_case = false;
  bool whole_word = false;
};

struct SearchHit {
  std::uint32_t page = 0;
  std::vector<std::array<float, 4>> rects;  // one per piece PDFium reports
  std::string before, text, after;          // line breaks as single spaces
};

struct SearchRun {
  std::vector<SearchHit> hits;
  std::uint32_t next = 0;   // where the next run starts
  std::uint32_t total = 0;  // the document's page count
};

// The text of the page's visible box, CR LF as LF. Fails on a page that cannot
// be loaded or whose text cannot be read; text that is not well-formed UTF-16
// reads as the empty text.
std::expected<std::string, std::string> page_plain_text(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                        std::uint64_t page);

// The text inside a view rectangle [x, y, w, h] (either sign of w and h),
// trimmed of white space; empty when the page has no readable text.
std::expected<std::string, std::string> text_in_view_rect(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                          std::uint64_t page, const std::array<float, 4>& rect);

// The page's links that lead somewhere, in PDFium's order, at most kMaxPageLinks.
std::expected<std::vector<PageLink>, std::string> page_link_list(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                                 std::uint64_t page);

// Words of every page: pieces between white space with a letter or digit.
std::expected<std::uint64_t, std::string> document_word_count(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document);

// The export file: each page's text and a line feed, pages parted by a form feed.
std::expected<std::string, std::string> document_text_export(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document);

// The hits of one run of pages, `from` up to min(total, from + count). A long
// run is split among up to `most_processes` processes (0: one per core, at
// most four): forked children search the first parts of it on their copies of
// the document while this thread searches the last; the hits are the same.
std::expected<SearchRun, std::string> match_page_text(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                      const SearchQuery& query, std::size_t most_processes = 0);

// Searching children kept from one run of pages to the next, while nothing
// else touches the document: the find bar searches a document in runs, and a
// fork per run cost more than a short run's search.
struct SearchWorkers {
  std::vector<ChildWorker> children;
  // The document's count of jobs when they last searched; they hold the
  // document as it was then, so they serve only the job right after.
  std::uint64_t jobs = 0;
};

// The same hits, with `workers` searching the first parts: kept when they
// serve the run, replaced by fresh children of the document as it is now when
// `jobs` says the document was touched since (or when they fail).
std::expected<SearchRun, std::string> match_page_text(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                      const SearchQuery& query, std::optional<SearchWorkers>& workers,
                                                      std::uint64_t jobs);

}  // namespace velmo::pdf
