// The invisible text layer over scanned pages: every recognised word becomes
// a text object drawn in render mode 3 (neither filled nor stroked), sized and
// stretched to the word's box, so the page's words can be found, selected and
// copied while the page looks as before.
#pragma once

#include "velmo/text/win_ansi.h"

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/edit_records/redaction_records.h"
#include "velmo/pdf/pdfium/pdfium_library.h"
#include "velmo/pdf/view_space.h"

namespace velmo::pdf {
struct EngineDoc;
}

namespace velmo::doc {

// Replaces the invisible text of each page that has words with those words.
// Words the standard fonts can show use Helvetica; the others a Unicode
// TrueType font (Arial, else Segoe UI, through fontconfig), loaded once; when
// neither can be embedded those words are left out. Errors: "page not found"
// for an unknown uid, the page loader's and the font's error texts.
std::expected<void, std::string> write_ocr_text_layer(pdf::EngineDoc& doc, const std::vector<edit::OcrPage>& pages);

// Takes every invisible text object (render mode 3) off the page: an earlier
// layer, of this program or another.
void remove_invisible_text(const pdfium::Pdfium& pdf, FPDF_PAGE page);

// The words with the boxes their text objects are stretched across: where
// two words of one line overlap or nearly touch, the earlier now ends and
// the later begins two fifths of the taller one's height apart, so that readers
// of the text still find two words with a space between them. Each keeps at
// least half of its width; the order and the texts stay as they were.
std::vector<edit::OcrWord> words_kept_apart(std::vector<edit::OcrWord> words);

// Whether a word gets a text object at all: a box over half a point each way
// and some text that is not white space.
bool wants_a_text_object(const edit::OcrWord& word);

// One word as an invisible text object in `font`, stretched across its box,
// its baseline 80 % of the box height down; `to_page` maps the page as shown
// to page space. False when PDFium makes no text object.
bool place_invisible_word(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_FONT font,
                          const edit::OcrWord& word, const pdf::Matrix& to_page);

// Whether every character can be drawn with the standard PDF fonts in
// WinAnsiEncoding.
using text::fits_win_ansi;

// A displayed rectangle [x, y, w, h] as the page-space box (left, bottom,
// right, top) of its four corners.
std::array<double, 4> display_rect_to_page(const std::array<float, 4>& rect, const pdf::PageGeometry& geometry);

// Each value minus the one before it (n − 1 values).
std::vector<float> consecutive_gaps(const std::vector<float>& values);

// Ascending IEEE 754 total order.
void sort_f32(std::vector<float>& values);

}  // namespace velmo::doc
