// Laying new text into the block of an open text edit: the block's objects
// are replaced by one text object per line (per word where the font writes
// no spaces), broken to the block's width, in the block's own font or a
// substitute; the page's text is then read back to prove the font really
// wrote those characters.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>
#include <string>
#include <string_view>

#include "velmo/edit/text_edit/text_edit_session.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::pdf {
struct TextEditState;
}

namespace velmo::text_edit {

inline constexpr std::string_view kCharsNotWritable =
    "Some of those characters can't be written with the fonts Velmo may use here.";
inline constexpr std::string_view kCouldNotCreateText = "PDFium could not create text";

// `text` is normalised already: no CR, no tabs; LF separates paragraphs.
// Changes the page and `edit` in place (its objects always name what is on
// the page afterwards, also after a failure).
std::expected<TextLayout, std::string> apply_text_edit(pdf::EngineDoc& doc, pdf::TextEditState& edit,
                                                       std::string_view text);

// The update job of `text_edit_update`: snapshot on first change, lay the
// text out, put the previous text back when that fails.
std::expected<LayoutReply, std::string> update_text_edit_job(pdf::EngineDoc& doc, std::string_view text);

// A paragraph text broken into lines [start, end) no wider than `room`
// (plus half a point) as `width` measures them: a line feed always ends a
// line; otherwise lines break only at spaces (the space is in no line), and
// a line's first word stays whole however wide.
struct LineRange {
  std::size_t start = 0, end = 0;
};
std::vector<LineRange> break_text_lines(std::u32string_view text, float room,
                                        const std::function<float(std::u32string_view)>& width);

// A character of placed text objects as PDFium's text page reads it back:
// its code and, along the text's direction, its origin and far edge.
struct ReadBackChar {
  char32_t code;
  float along, far;
};
// Per object of `objects`; none when the page's text cannot be read.
std::optional<std::unordered_map<FPDF_PAGEOBJECT, std::vector<ReadBackChar>>> read_back_chars(
    const pdfium::Pdfium& pdf, FPDF_PAGE page, const std::vector<FPDF_PAGEOBJECT>& objects, std::uint8_t dir);

// The width of `text` written in one object in the edit's font and size,
// along the text's direction.
float edit_text_width(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, const pdf::TextEditState& edit,
                      std::u32string_view text);

// CR dropped, tabs as spaces.
std::string normalise_edit_text(std::string_view text);

}  // namespace velmo::text_edit
