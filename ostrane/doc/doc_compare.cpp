/*
 * Flattens each document into one list of words in page order and compares the two lists. Either
 * document failing to read ends the comparison with that error.
 */
#include "ostrane/doc/doc_compare.h"

#include <chrono>

namespace ostrane::doc {
namespace {

// Long enough never to cut a comparison short, short enough not to overflow
// the clock.
constexpr std::chrono::hours kNoTimeLimit{24 * 365 * 100};

}  // namespace

std::expected<std::vector<velmo::compare::CompareWord>, std::string> collect_doc_words(
    const velmo::pdfium::Pdfium& pdf, const ComparedDoc& doc) {
  std::vector<velmo::compare::CompareWord> words;
  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    auto text = text::read_page_text(pdf, doc.document, doc.pages, doc.pages[i]);
    if (!text) return std::unexpected(text.error());
    // Words carry the page's position in the list, not its uid, and are appended to those of
    // earlier pages.
    velmo::compare::split_words(text->chars, text->boxes, static_cast<std::uint32_t>(i), words);
  }
  return words;
}

std::expected<velmo::compare::TextCompareResult, std::string> diff_words(const velmo::pdfium::Pdfium& pdf,
                                                                         const ComparedDoc& older,
                                                                         const ComparedDoc& newer) {
  auto a = collect_doc_words(pdf, older);
  if (!a) return std::unexpected(a.error());
  auto b = collect_doc_words(pdf, newer);
  if (!b) return std::unexpected(b.error());
  // The limit is 876,000 hours, about 3.15e18 nanoseconds, which fits below the 9.22e18 of a
  // signed 64-bit count.
  return velmo::compare::diff_words(*a, *b, kNoTimeLimit, velmo::compare::StartAnchor::none);
}

}  // namespace ostrane::doc
