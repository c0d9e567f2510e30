/*
 * Replaces the text of one paragraph on a PDF page and reports where its lines and carets lie.
 * `update_text_edit_job` takes the edit state out of the document, secures a snapshot and calls
 * `apply_text_edit`, which removes the old text objects, breaks and places the new lines, then
 * reads the page back to see whether the characters arrived. If they did not, it tries once more
 * in a substitute font, and if that fails the job lays the previous text again. The steps share
 * the `TextEditState`, whose font, known characters, word gap and substitute must change together.
 */
#include "velmo/edit/text_edit/apply_text_edit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "velmo/edit/text_edit/right_to_left_lines.h"
#include "velmo/edit/text_edit/substitute_fonts.h"
#include "velmo/edit/text_edit/text_blocks.h"
#include "velmo/edit/text_edit/word_pieces.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/code_points.h"
#include "velmo/text/utf8.h"

namespace velmo::text_edit {
namespace {

using text::utf8_of;

bool white(char32_t c) { return text::is_unicode_white_space(c); }



bool all_white(std::u32string_view text) { return std::all_of(text.begin(), text.end(), white); }

// `start` and `end` count code points in the whole text, with `end` exclusive. `x` and the carets
// run along the writing direction, `baseline` across it; both become page coordinates only when
// drawn.
struct Line {
  std::size_t start = 0, end = 0;
  std::vector<WrittenPiece> pieces;  // one object, or one per word where the font writes no spaces
  float x = 0, width = 0, baseline = 0;
  std::vector<float> carets;  // along positions
};

// Widths as the edit writes text: in one object, or as its line is laid.
class Measurer {
 public:
  // Holds references only, so it follows later changes to the edit's font and word gap and must
  // not outlive the edit.
  Measurer(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, const pdf::TextEditState& edit)
      : pdf_(pdf), document_(document), edit_(edit) {}

  float object_width(std::u32string_view text) const { return edit_text_width(pdf_, document_, edit_, text); }
  // The returned function captures `this`, so it may be used only while the measurer lives.
  WidthOf object_width_of() const {
    return [this](std::u32string_view t) { return object_width(t); };
  }
  float width(std::u32string_view text) const { return laid_width(text, edit_.word_gap, object_width_of()); }

 private:
  const pdfium::Pdfium& pdf_;
  FPDF_DOCUMENT document_;
  const pdf::TextEditState& edit_;
};

std::vector<Line> break_lines(std::u32string_view text, float room, const Measurer& measure) {
  std::vector<Line> lines;
  // Only the ranges are filled in here; `apply_text_edit` sets position, width, pieces and carets.
  for (const LineRange& range : break_text_lines(text, room, [&](std::u32string_view t) { return measure.width(t); }))
    lines.push_back({range.start, range.end});
  return lines;
}

// Takes the edit's objects off the page. They are destroyed only once the new
// objects exist: PDFium keeps a page's font alive only while some object uses
// it, and the new objects are made in that font.
std::vector<pdfium::PageObject> take_off_page(const pdfium::Pdfium& pdf, pdf::TextEditState& edit) {
  std::vector<pdfium::PageObject> removed;
  // Only an object the page really released is adopted. One that could not be removed still
  // belongs to the page, and owning it here as well would free it twice.
  for (FPDF_PAGEOBJECT object : edit.objects)
    if (pdf->FPDFPage_RemoveObject(edit.page.get(), object))
      removed.push_back(pdfium::adopt<pdfium::PageObject>(pdf, object));
  edit.objects.clear();
  return removed;
}

FPDF_PAGEOBJECT place_text(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, pdf::TextEditState& edit,
                           std::u32string_view text, float x, float baseline) {
  FPDF_PAGEOBJECT object = pdf->FPDFPageObj_CreateTextObj(document, edit.font, edit.font_size);
  if (!object) return nullptr;
  pdfium::WideString wide(utf8_of(text));
  pdf->FPDFText_SetText(object, wide.get());
  pdf->FPDFPageObj_SetFillColor(object, edit.fill[0], edit.fill[1], edit.fill[2], edit.fill[3]);
  // The first four numbers keep the paragraph's scale and rotation; the last two put the start of
  // the text on its baseline in page space.
  const auto [e, f] = page_point_of(edit.dir, x, baseline);
  const FS_MATRIX matrix{edit.block_matrix[0], edit.block_matrix[1], edit.block_matrix[2], edit.block_matrix[3], e, f};
  pdf->FPDFPageObj_SetMatrix(object, &matrix);
  // From here on the page owns the object. The edit keeps the bare pointer so that the next update
  // can take it off again.
  pdf->FPDFPage_InsertObject(edit.page.get(), object);
  edit.objects.push_back(object);
  return object;
}

bool needs_other_font(const pdf::TextEditState& edit, std::u32string_view text) {
  // Without a set of known characters nothing can be ruled out beforehand, and the read-back
  // decides. With the set {a, b}, "a b" passes and "a c" asks for another font; white space is
  // never counted as missing.
  if (!edit.known_chars) return false;
  return std::any_of(text.begin(), text.end(), [&](char32_t c) { return !white(c) && !edit.known_chars->contains(c); });
}

// Gives the box edge that lies furthest along the writing direction: right, up, left or down for 0
// to 3. Directions 2 and 3 negate, so along values still grow: a box from 10 to 30 written
// leftwards ends at -10.
float far_edge(std::uint8_t dir, const FS_RECTF& r) {
  switch (dir) {
    case 0: return std::max(r.left, r.right);
    case 1: return std::max(r.top, r.bottom);
    case 2: return std::max(-r.left, -r.right);
    default: return std::max(-r.top, -r.bottom);
  }
}

// The caret runs from 0.85 of the text height above the baseline to 0.25 below it, so a height of
// 12 gives 10.2 and 3. The ends are returned in view coordinates, top first.
std::array<float, 4> caret_segment(const pdf::TextEditState& edit, float along, float baseline, float h) {
  const Matrix6& m = edit.view_matrix;
  const auto view = [&](float across) {
    const auto [px, py] = page_point_of(edit.dir, along, across);
    return std::array<float, 2>{m[0] * px + m[2] * py + m[4], m[1] * px + m[3] * py + m[5]};
  };
  const auto top = view(baseline + 0.85f * h), bottom = view(baseline - 0.25f * h);
  return {top[0], top[1], bottom[0], bottom[1]};
}

TextLayout layout_of(const pdf::TextEditState& edit, std::string_view text, const std::vector<Line>& lines) {
  // The height on the page is the font size times the length of the matrix's vertical axis: size
  // 12 under a scale of 2 gives 24.
  const float h = edit.font_size * std::hypot(edit.block_matrix[2], edit.block_matrix[3]);
  TextLayout layout;
  layout.uid = edit.uid;
  layout.text = std::string(text);
  float x0 = std::numeric_limits<float>::infinity(), x1 = -x0;
  for (const Line& line : lines) {
    LayoutLine out{static_cast<std::uint32_t>(line.start), static_cast<std::uint32_t>(line.end), {}};
    for (float along : line.carets) out.carets.push_back(caret_segment(edit, along, line.baseline, h));
    layout.lines.push_back(std::move(out));
    x0 = std::min(x0, line.x);
    x1 = std::max(x1, line.x + line.width);
  }
  // Needs at least one line, because the unsigned count would wrap at zero; `break_text_lines`
  // always returns one. With a first baseline of 700, three lines, spacing 14 and h 12, the bottom
  // is 700 - 28 - 3 = 669.
  const float bottom = edit.first_baseline - static_cast<float>(lines.size() - 1) * edit.spacing - 0.25f * h;
  layout.rect = view_rect_of_block(edit.view_matrix, edit.dir, {x0, bottom, x1, edit.first_baseline + 0.85f * h});
  layout.font = strip_subset_prefix(edit.font_name);
  layout.substitute = edit.substitute;
  return layout;
}

}  // namespace

float edit_text_width(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, const pdf::TextEditState& edit,
                      std::u32string_view text) {
  if (text.empty() || all_white(text)) return 0;
  // A throwaway object that never joins a page; its owner destroys it on return.
  pdfium::PageObject object =
      pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_CreateTextObj(document, edit.font, edit.font_size));
  if (!object) return 0;
  pdfium::WideString wide(utf8_of(text));
  pdf->FPDFText_SetText(object.get(), wide.get());
  float l = 0, b = 0, r = 0, t = 0;
  if (!pdf->FPDFPageObj_GetBounds(object.get(), &l, &b, &r, &t)) return 0;
  // The right edge is measured from the text's origin and not from the left bound, so the gap
  // before the first glyph counts. The object has no matrix, so `along_scale` brings the width to
  // page size: an edge at 40 with scale 1.5 gives 60.
  return std::max(r, 0.0f) * edit.along_scale;
}

std::optional<std::unordered_map<FPDF_PAGEOBJECT, std::vector<ReadBackChar>>> read_back_chars(
    const pdfium::Pdfium& pdf, FPDF_PAGE page, const std::vector<FPDF_PAGEOBJECT>& objects, std::uint8_t dir) {
  auto text_page = pdfium::load_text_page(pdf, page);
  if (!text_page) return std::nullopt;
  std::unordered_map<FPDF_PAGEOBJECT, std::vector<ReadBackChar>> out;
  const int count = pdf->FPDFText_CountChars(text_page->get());
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = pdf->FPDFText_GetTextObject(text_page->get(), i);
    // Characters without an object, such as spaces PDFium generates itself, and those of other
    // text on the page are passed over.
    if (!object || std::find(objects.begin(), objects.end(), object) == objects.end()) continue;
    const unsigned code = pdf->FPDFText_GetUnicode(text_page->get(), i);
    // Surrogates and values beyond Unicode are no code points, so they are left out and cannot
    // match a written character.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) continue;
    double x = 0, y = 0;
    pdf->FPDFText_GetCharOrigin(text_page->get(), i, &x, &y);
    FS_RECTF box{0, 0, 0, 0};
    pdf->FPDFText_GetLooseCharBox(text_page->get(), i, &box);
    const float along = along_of(dir, static_cast<float>(x), static_cast<float>(y));
    // The end is never placed before the origin, so no character gets a negative width.
    out[object].push_back({static_cast<char32_t>(code), along, std::max(along, far_edge(dir, box))});
  }
  return out;
}

// Fills lines greedily, one paragraph after another. With a width of 1 per character and room 5,
// "aa bb cc" gives 0 to 5 and 6 to 8. An empty paragraph gives an empty line, so "a\n\nb" makes
// three lines and empty text makes one.
std::vector<LineRange> break_text_lines(std::u32string_view text, float room,
                                        const std::function<float(std::u32string_view)>& width) {
  std::vector<LineRange> lines;
  std::size_t paragraph = 0;
  while (true) {
    std::size_t paragraph_end = text.find(U'\n', paragraph);
    if (paragraph_end == std::u32string_view::npos) paragraph_end = text.size();
    std::size_t line_start = paragraph;
    // Words begin at the paragraph's start and after every space.
    for (std::size_t word = paragraph; word < paragraph_end;) {
      std::size_t word_end = text.find(U' ', word);
      if (word_end == std::u32string_view::npos || word_end > paragraph_end) word_end = paragraph_end;
      // The first word of a line is accepted whatever its width; otherwise a word wider than the
      // room could never be placed. The half point absorbs small measuring differences.
      if (word != line_start && width(text.substr(line_start, word_end - line_start)) > room + 0.5f) {
        // `word - 1` is the space before the word, which belongs to neither line.
        lines.push_back({line_start, word - 1});
        line_start = word;
      }
      if (word_end >= paragraph_end) break;
      word = word_end + 1;
      if (word == paragraph_end) break;
    }
    lines.push_back({line_start, paragraph_end});
    if (paragraph_end >= text.size()) break;
    paragraph = paragraph_end + 1;
  }
  return lines;
}

std::string normalise_edit_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Windows line ends become a plain newline. Working byte by byte is fine in UTF-8, where these
    // two values never occur inside a longer character.
    if (c == '\r') continue;
    out.push_back(c == '\t' ? ' ' : c);
  }
  return out;
}

std::expected<TextLayout, std::string> apply_text_edit(pdf::EngineDoc& doc, pdf::TextEditState& edit,
                                                       std::string_view text) {
  const pdfium::Pdfium& pdf = doc.pdf;
  const std::u32string chars = text::code_points_of(text);
  // Runs at most twice: the second attempt forces a substitute font, and a failure with a
  // substitute ends the loop.
  for (int attempt = 1;; ++attempt) {
    const std::vector<pdfium::PageObject> retired = take_off_page(pdf, edit);
    const bool substitute_needed = attempt == 2 || needs_other_font(edit, chars);
    if (substitute_needed && !edit.substitute) {
      auto loaded = load_substitute_font(doc, edit.font_name, edit.font, drawn_chars(chars));
      if (!loaded) return std::unexpected(loaded.error());
      edit.font = loaded->font;
      // The set described the font just replaced; keeping it would judge new text by the wrong
      // font.
      edit.known_chars.reset();
      edit.word_gap = 0;  // an installed font writes its own spaces
      edit.substitute = loaded->display_name;
    }
    // Read after the switch above, so it also covers a substitute chosen in this very attempt.
    const bool substitute_used = edit.substitute.has_value();

    const Measurer measure(pdf, doc.handle(), edit);
    std::vector<Line> lines = break_lines(chars, edit.width, measure);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      Line& line = lines[i];
      const std::u32string_view line_text = std::u32string_view(chars).substr(line.start, line.end - line.start);
      line.width = measure.width(line_text);
      // Align 0 starts at the edge, 1 centres and the rest end flush: a 120-wide line in a width
      // of 200 is shifted by 0, 40 or 80.
      line.x = edit.align == 0   ? edit.start
               : edit.align == 1 ? edit.start + (edit.width - line.width) * 0.5f
                                 : edit.start + edit.width - line.width;
      line.baseline = edit.first_baseline - static_cast<float>(i) * edit.spacing;
      // One caret before each character and one after the last. They all sit at the line's start
      // until the read-back supplies real positions; blank lines keep these.
      line.carets.assign(line.end - line.start + 1, line.x);
      if (line_text.empty() || all_white(line_text)) continue;
      for (const LinePiece& piece : line_pieces(line_text, edit.word_gap, measure.object_width_of())) {
        FPDF_PAGEOBJECT object = place_text(pdf, doc.handle(), edit, piece.text, line.x + piece.offset, line.baseline);
        if (!object) return std::unexpected(std::string(kCouldNotCreateText));
        line.pieces.push_back({piece.start, piece.end, object});
      }
    }
    // A paragraph emptied of words still keeps one object, with no text, so
    // that its font lives on for the next update.
    if (edit.objects.empty() && !place_text(pdf, doc.handle(), edit, U"", lines[0].x, lines[0].baseline))
      return std::unexpected(std::string(kCouldNotCreateText));
    // PDFium loses changed page objects on saving or reloading unless the content stream is
    // generated again.
    pdf->FPDFPage_GenerateContent(edit.page.get());

    const auto readback = read_back_chars(pdf, edit.page.get(), edit.objects, edit.dir);
    bool every_line_passed = true;
    if (readback)
      for (Line& line : lines) {
        if (line.pieces.empty()) continue;
        const std::u32string_view line_text = std::u32string_view(chars).substr(line.start, line.end - line.start);
        // Compares what the page now yields with what was written, and takes the carets from the
        // same data; one bad line fails the whole attempt.
        LineCarets carets = laid_line_carets(line_text, line.pieces, *readback, line.x, line.width, edit.word_gap,
                                             measure.object_width_of());
        line.carets = std::move(carets.along);
        if (!carets.good) every_line_passed = false;
      }
    if (every_line_passed) return layout_of(edit, text, lines);
    if (attempt == 2 || substitute_used) return std::unexpected(std::string(kCharsNotWritable));
  }
}

std::expected<LayoutReply, std::string> update_text_edit_job(pdf::EngineDoc& doc, std::string_view text) {
  if (!doc.text_edit) return std::unexpected(std::string(kNoTextEdit));
  // The state is moved out while it is worked on, so each return below has to put it back first,
  // or the edit would be lost.
  pdf::TextEditState edit = std::move(*doc.text_edit);
  doc.text_edit.reset();
  // Taken on the first update only, so it holds the document as it was before the edit changed
  // anything.
  if (!edit.start_snapshot) {
    auto snapshot = pdf::take_snapshot(doc);
    if (!snapshot) {
      doc.text_edit = std::move(edit);
      return std::unexpected(snapshot.error());
    }
    edit.start_snapshot = *snapshot;
  }
  const std::string normalised = normalise_edit_text(text);
  // These four are saved because `apply_text_edit` may switch them to a substitute before it
  // refuses the text.
  FPDF_FONT font = edit.font;
  std::optional<std::set<char32_t>> known_chars = edit.known_chars;
  std::optional<std::string> substitute = edit.substitute;
  const float word_gap = edit.word_gap;
  auto laid = apply_text_edit(doc, edit, normalised);
  std::optional<std::string> error;
  if (laid) {
    // Moves forward only on success, so a refused text is always replaced by the last one that was
    // accepted.
    edit.current_text = normalised;
  } else {
    error = laid.error();
    // The previous text goes back in the font it was laid in: a substitute
    // chosen for the refused text may not draw it.
    edit.font = font;
    edit.known_chars = std::move(known_chars);
    edit.substitute = std::move(substitute);
    edit.word_gap = word_gap;
    if (auto put_back = apply_text_edit(doc, edit, edit.current_text); !put_back)
      *error += " The paragraph could not be put back; press Escape to undo the edit.";
  }
  // Set after a refusal too, since the page's objects have been replaced either way.
  edit.touched = true;
  // Copied out because the state is moved on the next line.
  const std::uint32_t uid = edit.uid;
  doc.text_edit = std::move(edit);
  pdf::refresh_page_sizes(doc, {uid});
  if (error) return std::unexpected(std::move(*error));
  return LayoutReply{std::move(*laid), doc.pages, false};
}

}  // namespace velmo::text_edit
