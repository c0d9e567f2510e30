// Words broken at a line end by a hyphen ("Maece-" / "nas") read whole, as
// other readers read them: in the text that redaction counts marked words
// in, and in the search that marks them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::pdf {

// The text with every such break closed: a hyphen after a letter, followed
// by white space that holds a line break and then by a letter, goes with
// that white space; so does the mark PDFium's text puts for a hyphen that
// ended a line (U+0002) between two letters.
std::string join_hyphenated_lines(std::string_view text);

// The whole text of a text page with those breaks closed. PDFium's text
// gives a line-end hyphen it recognised as "-" and runs the lines together;
// its character code (U+0002) says which hyphen that was.
std::string page_text_hyphens_closed(const pdfium::Pdfium& pdf, FPDF_TEXTPAGE text);

// Matches of `query` in the page's characters that run across a closed
// break, as [first, last] character indexes (both parts and the hyphen),
// left to right and not overlapping.
std::vector<std::pair<int, int>> hyphen_broken_matches(const pdfium::Pdfium& pdf, FPDF_TEXTPAGE text,
                                                       std::string_view query, bool match_case, bool whole_word);

}  // namespace velmo::pdf
