#include "velmo/markup/text_metrics.h"

#include <array>
#include <cstdint>
#include <utility>

#include "velmo/text/uppercase.h"
#include "velmo/text/utf8.h"

namespace velmo::markup {

namespace {

// Advance widths (thousandths of the font size) of the printable ASCII
// characters 32 to 126, from the metrics of the base-14 fonts.
using AsciiWidths = std::array<std::uint16_t, 95>;

constexpr AsciiWidths helvetica{
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,   //  !"#$%&'()*+,-./
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,   // 0-9:;<=>?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @A-O
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,   // P-Z[\]^_
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,   // `a-o
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};       // p-z{|}~

constexpr AsciiWidths helvetica_bold{
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584};

constexpr AsciiWidths times{
    250, 333, 408, 500, 500, 833, 778, 180, 333, 333, 500, 564, 250, 333, 250, 278,
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 278, 278, 564, 564, 564, 444,
    921, 722, 667, 667, 722, 611, 556, 722, 722, 333, 389, 722, 611, 889, 722, 722,
    556, 722, 667, 556, 611, 722, 722, 944, 722, 722, 611, 333, 278, 333, 469, 500,
    333, 444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500, 278, 778, 500, 500,
    500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444, 480, 200, 480, 541};

constexpr AsciiWidths times_bold{
    250, 333, 555, 500, 500, 1000, 833, 278, 333, 333, 500, 570, 250, 333, 250, 278,
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 333, 333, 570, 570, 570, 500,
    930, 722, 667, 722, 722, 667, 611, 778, 778, 389, 500, 778, 667, 944, 722, 778,
    611, 778, 722, 556, 667, 722, 722, 1000, 722, 722, 667, 333, 278, 333, 581, 500,
    333, 500, 556, 444, 556, 444, 333, 500, 556, 278, 333, 556, 278, 833, 556, 500,
    556, 556, 444, 389, 333, 556, 500, 722, 500, 500, 444, 394, 220, 394, 520};

// Widths outside printable ASCII that Helvetica and Times give their own
// advance (the same in regular and bold).
struct Extra {
  char32_t code;
  std::uint16_t helvetica, times;
};
constexpr std::array<Extra, 13> extras{{
    {U'\u00B0', 400, 400},   // degree sign
    {U'\u00B1', 584, 564},   // plus-minus
    {U'\u00D7', 584, 564},   // multiplication sign
    {U'\u00B2', 333, 300},   // superscript two
    {U'\u00B3', 333, 300},   // superscript three
    {U'\u00B7', 278, 278},   // middle dot
    {U'\u2013', 556, 500},   // en dash
    {U'\u2014', 1000, 1000}, // em dash
    {U'\u2018', 222, 333},   // single quotation marks
    {U'\u2019', 222, 333},
    {U'\u201C', 333, 444},   // double quotation marks
    {U'\u201D', 333, 444},
    {U'\u2022', 350, 350},   // bullet
}};

const AsciiWidths& ascii_table(FontFamily font, bool bold) {
  if (font == FontFamily::times) return bold ? times_bold : times;
  return bold ? helvetica_bold : helvetica;
}

unsigned glyph_width(char32_t c, FontFamily font, bool bold) {
  if (font == FontFamily::courier) return 600;
  if (c >= 32 && c <= 126) return ascii_table(font, bold)[c - 32];
  const bool is_times = font == FontFamily::times;
  for (const Extra& e : extras)
    if (e.code == c) return is_times ? e.times : e.helvetica;
  // Capitals of every script are drawn as wide as an average capital; anything
  // else the fonts lack (control characters included) as an average letter.
  if (c >= 0xC0 && c <= 0x1F3FF && text::is_unicode_uppercase(c)) return 667;
  return is_times ? 500 : 556;
}

// Appends the next character of `text` at `pos` to `out` and returns its width.
unsigned take_char(std::string_view text, std::size_t& pos, std::string& out, FontFamily font, bool bold) {
  const std::size_t start = pos;
  const char32_t c = text::next_code_point_or_replacement(text, pos);
  out.append(text.substr(start, pos - start));
  return glyph_width(c, font, bold);
}

double points(unsigned long units, double size) { return static_cast<double>(units) * size / 1000.0; }

unsigned long units_of(std::string_view text, FontFamily font, bool bold) {
  unsigned long total = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Labels and notes are mostly ASCII, which is its own code point.
    const auto byte = static_cast<unsigned char>(text[i]);
    const char32_t c = byte < 0x80 ? (++i, char32_t{byte}) : text::next_code_point_or_replacement(text, i);
    total += glyph_width(c, font, bold);
  }
  return total;
}

// A word too wide for a line of its own, cut between characters: full pieces
// go to `lines`, the rest is returned as the new current line.
std::string cut_word(std::string_view word, double size, double max_width, FontFamily font, bool bold,
                     std::vector<std::string>& lines) {
  std::string piece;
  unsigned long piece_units = 0;
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos < word.size();) {
    const std::size_t before = piece.size();
    piece_units += take_char(word, pos, piece, font, bold);
    ++chars;
    if (chars > 1 && points(piece_units, size) > max_width) {
      std::string last = piece.substr(before);
      piece.resize(before);
      lines.push_back(std::move(piece));
      piece = std::move(last);
      piece_units = units_of(piece, font, bold);
      chars = 1;
    }
  }
  return piece;
}

void wrap_paragraph(std::string_view paragraph, double size, double max_width, FontFamily font,
                    bool bold, std::vector<std::string>& lines) {
  std::string line;
  std::size_t start = 0;
  while (true) {
    const std::size_t space = paragraph.find(' ', start);
    const std::string_view word = paragraph.substr(start, space == std::string_view::npos
                                                              ? std::string_view::npos
                                                              : space - start);
    std::string candidate = line;
    if (!line.empty()) candidate += ' ';
    candidate += word;
    if (text_width(candidate, size, font, bold) <= max_width) {
      line = std::move(candidate);
    } else {
      if (!line.empty()) lines.push_back(std::move(line));
      line = cut_word(word, size, max_width, font, bold, lines);
    }
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  lines.push_back(std::move(line));
}

// WinAnsiEncoding codes of the characters it places in 0x80 to 0x9F that the
// fonts' width tables know; the rest of that range is shown as '?'.
constexpr std::array<std::pair<char32_t, char>, 11> win_ansi_specials{{
    {U'\u2013', '\x96'}, {U'\u2014', '\x97'}, {U'\u2018', '\x91'}, {U'\u2019', '\x92'},
    {U'\u201A', '\x82'}, {U'\u201C', '\x93'}, {U'\u201D', '\x94'}, {U'\u2022', '\x95'},
    {U'\u2026', '\x85'}, {U'\u20AC', '\x80'}, {U'\u2122', '\x99'},
}};

char single_byte(char32_t c) {
  if ((c >= 32 && c <= 126) || (c >= 160 && c <= 255)) return static_cast<char>(c);
  for (const auto& [code, byte] : win_ansi_specials)
    if (code == c) return byte;
  return '?';
}

}  // namespace

double text_width(std::string_view text, double size, FontFamily font, bool bold) {
  return points(units_of(text, font, bold), size);
}

std::vector<std::string> layout_text(std::string_view text, double size, double max_width,
                                     FontFamily font, bool bold) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view paragraph =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    wrap_paragraph(paragraph, size, max_width, font, bold, lines);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string pdf_single_byte_text(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) bytes += single_byte(text::next_code_point_or_replacement(text, i));
  return bytes;
}

}  // namespace velmo::markup
