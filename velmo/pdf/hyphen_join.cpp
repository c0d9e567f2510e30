/*
 * Finds words that a hyphen splits over two lines and treats them as whole, both in extracted text
 * and in searches. One test, break_end, decides what counts as such a break, so text and search
 * agree on it. The text functions drop the hyphen and the white space after it; the search does
 * the same but remembers where each kept character stood, so that a match can be given in the
 * page's own indexes.
 */
#include "velmo/pdf/hyphen_join.h"

#include <algorithm>
#include <cwctype>

#include <optional>

#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/utf8.h"
#include "velmo/text/word_chars.h"

namespace velmo::pdf {

namespace {

bool is_break_hyphen(char32_t c) { return c == U'-' || c == 0x00AD || c == 0x2010; }
// PDFium's text stands for a hyphen that ends a line with U+0002 and joins
// the lines without a break.
constexpr char32_t kPdfiumLineEndHyphen = 0x0002;
bool is_line_break(char32_t c) { return c == U'\r' || c == U'\n'; }
// ASCII digits are left out, so a range such as "10-" / "20" keeps its hyphen.
bool is_letter(char32_t c) { return text::is_letter_or_digit(c) && !(c >= U'0' && c <= U'9'); }

// Where the white space after a hyphen at `at` ends when it closes a
// break (the letter that goes on); none otherwise.
template <class Text>
std::optional<std::size_t> break_end(const Text& chars, std::size_t at) {
  const bool marked_by_pdfium = chars[at] == kPdfiumLineEndHyphen;
  // With "Maece-\nnas" the hyphen is at 5 and the result is 7, the "n". "well-known" gives none,
  // as no line break follows; PDFium's mark needs none.
  if (at == 0 || !(marked_by_pdfium || is_break_hyphen(chars[at])) || !is_letter(chars[at - 1])) return std::nullopt;
  bool line_break = marked_by_pdfium;
  std::size_t next = at + 1;
  for (; next < chars.size() && text::is_unicode_white_space(chars[next]); ++next) line_break |= is_line_break(chars[next]);
  if (!line_break || next >= chars.size() || !is_letter(chars[next])) return std::nullopt;
  return next;
}

// One character gives one character, so folding never shifts an index.
char32_t folded(char32_t c, bool match_case) {
  return match_case ? c : static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
}

// The page's characters with the breaks closed: each kept character, its
// index on the page, and whether a break was closed just before it.
struct JoinedText {
  // The three run in parallel. "Maece", the mark and "nas" give the indexes 0 to 4 and 6 to 8,
  // with after_break set on the "n" alone.
  std::u32string chars;
  std::vector<int> index;
  std::vector<bool> after_break;
};

JoinedText joined_page_text(const pdfium::Pdfium& pdf, FPDF_TEXTPAGE text, bool match_case) {
  std::u32string page;
  const int count = pdf->FPDFText_CountChars(text);
  for (int i = 0; i < count; ++i) page += static_cast<char32_t>(pdf->FPDFText_GetUnicode(text, i));
  JoinedText out;
  bool closed = false;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (auto end = break_end(page, i)) {
      // The loop's own step then lands on the letter that goes on.
      i = *end - 1;
      closed = true;
      continue;
    }
    out.chars += folded(page[i], match_case);
    out.index.push_back(static_cast<int>(i));
    out.after_break.push_back(closed);
    closed = false;
  }
  return out;
}

bool whole_word_at(const std::u32string& chars, std::size_t first, std::size_t end) {
  return (first == 0 || !text::is_letter_or_digit(chars[first - 1])) &&
         (end >= chars.size() || !text::is_letter_or_digit(chars[end]));
}

}  // namespace

std::string join_hyphenated_lines(std::string_view text) {
  std::u32string chars;
  for (std::size_t pos = 0; pos < text.size();) chars += text::next_code_point_or_replacement(text, pos);
  std::string out;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (auto end = break_end(chars, i)) {
      i = *end - 1;
      continue;
    }
    text::append_utf8(out, chars[i]);
  }
  return out;
}

std::string page_text_hyphens_closed(const pdfium::Pdfium& pdf, FPDF_TEXTPAGE text) {
  const int count = pdf->FPDFText_CountChars(text);
  if (count <= 0) return {};
  std::u16string units(static_cast<std::size_t>(count) + 1, u'\0');
  const int written = pdf->FPDFText_GetText(text, 0, count, reinterpret_cast<unsigned short*>(units.data()));
  // PDFium counts the closing zero it writes, hence the one less; a result of 0 gives an empty
  // text.
  units.resize(static_cast<std::size_t>(std::clamp(written - 1, 0, count)));
  std::u16string kept;
  // A hyphen PDFium recognised has no line break after it in this text, so break_end would leave
  // it standing; it is dropped here by its character code.
  for (std::size_t i = 0; i < units.size(); ++i)
    if (pdf->FPDFText_GetUnicode(text, static_cast<int>(i)) != kPdfiumLineEndHyphen) kept += units[i];
  return join_hyphenated_lines(pdfium::utf16_to_utf8(kept));
}

std::vector<std::pair<int, int>> hyphen_broken_matches(const pdfium::Pdfium& pdf, FPDF_TEXTPAGE text,
                                                       std::string_view query, bool match_case, bool whole_word) {
  std::u32string wanted;
  for (std::size_t pos = 0; pos < query.size();) wanted += folded(text::next_code_point_or_replacement(query, pos), match_case);
  std::vector<std::pair<int, int>> out;
  // An empty query would be found at every position.
  if (wanted.empty()) return out;
  const JoinedText page = joined_page_text(pdf, text, match_case);
  for (std::size_t at = page.chars.find(wanted); at != std::u32string::npos;) {
    const std::size_t end = at + wanted.size();
    bool crosses = false;
    // Starts after the first character: a break just before the match is not inside it.
    for (std::size_t k = at + 1; k < end; ++k) crosses |= page.after_break[k];
    if (crosses && (!whole_word || whole_word_at(page.chars, at, end))) {
      // Mapped back to the page, "Maecenas" gives 0 and 8, which takes in the hyphen at 5.
      out.emplace_back(page.index[at], page.index[end - 1]);
      at = page.chars.find(wanted, end);
    } else {
      at = page.chars.find(wanted, at + 1);
    }
  }
  return out;
}

}  // namespace velmo::pdf
