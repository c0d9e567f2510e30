// Looking for a text in a run of pages of an open document: `find_text_hits`
// for the find bar (options and context around each hit) and `search_doc` for
// the plain case-insensitive search. Each covers pages from `from` up to
// min(total, from + count) and says where the next run starts.
#pragma once

#include <nlohmann/json.hpp>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "ostrane/text/page_chars.h"
#include "velmo/pdf/page_text.h"

namespace ostrane::text {

struct FindQuery {
  std::string query;
  bool match_case = false;
  bool whole_word = false;
  std::uint32_t from = 0;
  std::uint32_t count = 0;
};

struct FindHit {
  std::uint32_t uid = 0;
  std::uint32_t page = 0;
  std::vector<ViewBox> rects;        // may be empty
  std::string before, text, after;   // line breaks as single spaces
};

struct FindResult {
  std::vector<FindHit> hits;
  std::uint32_t next = 0;
  std::uint32_t total = 0;  // pages in the page list
};

struct SearchHit {
  std::uint32_t uid = 0;
  std::uint32_t page = 0;
  std::vector<ViewBox> rects;  // never empty, multiples of 1/8 point
};

struct SearchResult {
  std::vector<SearchHit> hits;
  std::uint32_t next = 0;
  std::uint32_t total = 0;  // PDFium's page count
};

// A long run is split among up to `most_processes` processes (0: one per
// core, at most four), forked children searching the first parts on their
// copies of the document as it stands; the hits are those of one process.
std::expected<FindResult, std::string> find_text_hits(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                      PageUids pages, const FindQuery& query,
                                                      std::size_t most_processes = 0);

// The same hits, the first parts searched by `workers`: children kept from
// the previous run while `jobs`, the document's count of requests, says
// nothing touched it since, else fresh ones of the document as it is now.
std::expected<FindResult, std::string> find_text_hits(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                      PageUids pages, const FindQuery& query,
                                                      std::optional<velmo::pdf::SearchWorkers>& workers,
                                                      std::uint64_t jobs);

// Case-insensitive, matches inside words. An empty query fails with
// "TextSearchTargetIsEmpty" once a page is searched.
std::expected<SearchResult, std::string> search_doc(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                    PageUids pages, const std::string& query, std::uint32_t from,
                                                    std::uint32_t count);

nlohmann::ordered_json find_result_json(const FindResult& result);
nlohmann::ordered_json search_result_json(const SearchResult& result);
// The same JSON texts as `write_json` of those trees, written straight from
// the hits: a common word has thousands, and their tree cost more than the
// search.
std::string find_result_text(const FindResult& result);
std::string search_result_text(const SearchResult& result);

}  // namespace ostrane::text
