// The file around the summary report's pages: the few objects such a report
// needs (page tree, two standard fonts, pages, catalog, information) written
// out by hand, closed by a cross-reference stream. Kept to the report: the
// markup annotations go through the shared object writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmo::markup {

// A PDF 1.7 file of A4 landscape pages, one per content stream, each drawing
// with /F1 Helvetica and /F2 Helvetica-Bold; `title` goes into the
// information dictionary with Producer "Velmo".
std::string report_pdf_file(const std::vector<std::string>& page_contents, std::string_view title);

// A PDF text string: a literal string of the bytes when the text is plain
// ASCII, otherwise UTF-16BE with a byte-order mark, written in hex.
std::string report_text_string(std::string_view text);

}  // namespace velmo::markup
