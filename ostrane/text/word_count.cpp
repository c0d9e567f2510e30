/*
 * Counts words by scanning UTF-8 text for runs of non-white characters, one page at a time. A
 * range's total is the sum of separate page counts, so a run never carries over from one page to
 * the next.
 */
#include "ostrane/text/word_count.h"

#include <algorithm>

#include "velmo/pdf/page_text.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/text/utf8.h"

namespace ostrane::text {

std::uint64_t count_white_space_runs(std::string_view utf8) {
  std::uint64_t words = 0;
  // A word counts at its first character: "one  two" adds 1 at "o" and 1 at "t", giving 2; empty
  // text gives 0.
  bool in_word = false;
  for (std::size_t pos = 0; pos < utf8.size();) {
    // Moves pos past the character read, which is why the loop has no step of its own.
    const char32_t c = velmo::text::next_code_point_or_replacement(utf8, pos);
    const bool space = velmo::text::is_unicode_white_space(c);
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

int doc_page_count(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document) {
  return std::max(0, pdf->FPDF_GetPageCount(document));
}

std::expected<std::uint64_t, std::string> count_page_range_words(const velmo::pdfium::Pdfium& pdf,
                                                                 FPDF_DOCUMENT document, int first, int end) {
  std::uint64_t words = 0;
  for (int i = first; i < end; ++i) {
    auto text = velmo::pdf::page_plain_text(pdf, document, static_cast<std::uint64_t>(i));
    if (text) {
      words += count_white_space_runs(*text);
      continue;
    }
    // The page loads but its text layer does not: it holds no words.
    if (velmo::pdfium::load_page(pdf, document, i)) continue;
    // i is 0-based, so index 0 is reported as page 1.
    return std::unexpected("page " + std::to_string(i + 1) + " could not be read: " + text.error());
  }
  return words;
}

std::expected<std::uint64_t, std::string> count_doc_words(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document) {
  return count_page_range_words(pdf, document, 0, doc_page_count(pdf, document));
}

}  // namespace ostrane::text
