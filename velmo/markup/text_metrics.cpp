#include "velmo/markup/text_metrics.h"

#include <array>
#include <cstdint>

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

// Widths of further characters that labels and typed text commonly hold, in
// the order Helvetica, Helvetica bold, Times, Times bold.
struct Extra {
  char32_t code;
  std::array<std::uint16_t, 4> widths;
};
constexpr std::array<Extra, 27> extras{{
    {U'\u00A0', {278, 278, 250, 250}},  // no-break space
    {U'°', {400, 400, 400, 400}},
    {U'²', {333, 333, 300, 300}},
    {U'³', {333, 333, 300, 300}},
    {U'±', {584, 584, 564, 570}},
    {U'×', {584, 584, 564, 570}},
    {U'÷', {584, 584, 564, 570}},
    {U'µ', {556, 611, 500, 556}},
    {U'¼', {834, 834, 750, 750}},
    {U'½', {834, 834, 750, 750}},
    {U'¾', {834, 834, 750, 750}},
    {U'·', {278, 278, 250, 250}},
    {U'©', {737, 737, 760, 747}},
    {U'®', {737, 737, 760, 747}},
    {U'§', {556, 556, 500, 500}},
    {U'£', {556, 556, 500, 500}},
    {U'€', {556, 556, 500, 500}},
    {U'Æ', {1000, 1000, 889, 1000}},
    {U'æ', {889, 889, 667, 722}},
    {U'ß', {611, 611, 500, 556}},
    {U'–', {556, 556, 500, 500}},
    {U'—', {1000, 1000, 1000, 1000}},
    {U'‘', {222, 278, 333, 333}},
    {U'’', {222, 278, 333, 333}},
    {U'“', {333, 500, 444, 500}},
    {U'”', {333, 500, 444, 500}},
    {U'•', {350, 350, 350, 350}},
}};

// Accented Latin-1 letters are as wide as their base letters; À (U+00C0) on.
using namespace std::string_view_literals;
constexpr std::string_view latin1_base =
    "AAAAAA\0CEEEEIIIIDNOOOOO\0OUUUUYPs"
    "aaaaaa\0ceeeeiiiidnooooo\0ouuuuypy"sv;
static_assert(latin1_base.size() == 64);

std::size_t font_slot(FontFamily font, bool bold) {
  return (font == FontFamily::times ? 2 : 0) + (bold ? 1 : 0);
}

const AsciiWidths& ascii_table(std::size_t slot) {
  static constexpr std::array<const AsciiWidths*, 4> tables{&helvetica, &helvetica_bold, &times,
                                                            &times_bold};
  return *tables[slot];
}

unsigned glyph_width(char32_t c, FontFamily font, bool bold) {
  if (c < 32) return 0;
  if (font == FontFamily::courier) return 600;
  const std::size_t slot = font_slot(font, bold);
  const AsciiWidths& table = ascii_table(slot);
  if (c <= 126) return table[c - 32];
  for (const Extra& e : extras)
    if (e.code == c) return e.widths[slot];
  if (c >= 0xC0 && c <= 0xFF) {
    const char base = latin1_base[c - 0xC0];
    // Accented i's sit on the dotless i, which Helvetica makes wider than its i.
    if (base == 'i') return 278;
    if (base != '\0') return table[static_cast<unsigned char>(base) - 32];
  }
  // Characters outside the fonts' sets: as wide as an average lower-case letter.
  return table['n' - 32];
}

void wrap_paragraph(std::string_view paragraph, double size, double max_width, FontFamily font,
                    bool bold, std::vector<std::string>& lines) {
  std::string line;
  bool first = true;
  std::size_t start = 0;
  while (true) {
    const std::size_t space = paragraph.find(' ', start);
    const std::string_view word = paragraph.substr(start, space == std::string_view::npos
                                                              ? std::string_view::npos
                                                              : space - start);
    if (first) {
      line = word;
      first = false;
    } else {
      std::string candidate = line + ' ';
      candidate += word;
      if (text_width(candidate, size, font, bold) <= max_width) {
        line = std::move(candidate);
      } else {
        lines.push_back(std::move(line));
        line = word;
      }
    }
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  lines.push_back(std::move(line));
}

}  // namespace

double text_width(std::string_view text, double size, FontFamily font, bool bold) {
  unsigned long total = 0;
  for (std::size_t i = 0; i < text.size();) total += glyph_width(velmo::text::next_code_point_or_replacement(text, i), font, bold);
  return static_cast<double>(total) / 1000.0 * size;
}

std::vector<std::string> layout_text(std::string_view text, double size, double max_width,
                                     FontFamily font, bool bold) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string_view paragraph =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    wrap_paragraph(paragraph, size, max_width, font, bold, lines);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace velmo::markup
