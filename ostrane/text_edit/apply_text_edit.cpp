/*
 * Lays the text of an open edit onto its page and reports where each line and caret stop landed.
 * apply_text_edit takes a snapshot before the first change, then lay_text runs lay_out at most
 * twice: in the edit's current font, unless that is known to lack a character, and in a substitute
 * if the read-back disagrees. lay_out clears the earlier objects, breaks the text, writes the
 * pieces and checks them. The steps share the TextEditSession, whose placed_objects lists the
 * objects now laid; a failed update restores the earlier font and lays the last text again.
 */
#include "ostrane/text_edit/apply_text_edit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "ostrane/edit/document_history.h"
#include "ostrane/session/page_helpers.h"
#include "ostrane/text_edit/font_match.h"
#include "ostrane/text_edit/text_blocks.h"
#include "velmo/edit/text_edit/apply_text_edit.h"
#include "velmo/edit/text_edit/right_to_left_lines.h"
#include "velmo/edit/text_edit/substitute_fonts.h"
#include "velmo/edit/text_edit/word_pieces.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/code_points.h"
#include "velmo/text/utf8.h"

namespace ostrane::text_edit {
namespace {

namespace pdfium = velmo::pdfium;
using pdf::TextEditSession;
using velmo::text::utf8_of;

bool white(char32_t c) { return velmo::text::is_unicode_white_space(c); }
// True for empty text too, so an empty line gets no object.
bool blank(std::u32string_view text) { return std::all_of(text.begin(), text.end(), white); }

// One object of a line: the whole line, or one word where the font writes
// no spaces; [start, end) in the line's text.
struct PlacedPiece {
  std::size_t start = 0, end = 0;
  // x is a page position, not an offset in the line; width is the measured width that
  // reuse_original holds the drawn object to.
  float x = 0, width = 0;
  FPDF_PAGEOBJECT object = nullptr;
};

// One line being laid: its range in the text and where it went.
struct LaidLine {
  // Offsets count code points in the whole text, while those of a PlacedPiece start from 0 at the
  // line's start.
  std::size_t start = 0, end = 0;
  float x = 0, width = 0, baseline = 0;
  std::vector<PlacedPiece> pieces;
  TextEditLine record;
};

using velmo::text_edit::ReadBack;

// Measures and writes in the edit's font at one size.
struct Pen {
  const pdfium::Pdfium& pdf;
  FPDF_DOCUMENT document;
  const TextEditSession& edit;
  // Smaller than the edit's font size once a scan is fitted, and gap() scales with it: a word gap
  // of 5 at font size 20 becomes 4 at size 16.
  float size;
  // As written in one object.
  float object_width(std::u32string_view text) const {
    return measure_text_width(pdf, document, edit.font, size, edit.matrix[0], text);
  }
  velmo::text_edit::WidthOf object_width_of() const {
    // The callable holds a pointer to this Pen, so the Pen must outlive it, and it measures at
    // whatever size the Pen has when called.
    return [this](std::u32string_view t) { return object_width(t); };
  }
  // The word gap at this size.
  float gap() const { return edit.font_size > 0 ? edit.word_gap * size / edit.font_size : 0; }
  // As laid: word by word where the font writes no spaces, in drawing order
  // where it runs right to left.
  float width(std::u32string_view text) const { return velmo::text_edit::laid_width(text, gap(), object_width_of()); }
};

using velmo::text_edit::LineRange;

std::vector<LineRange> break_lines(std::u32string_view text, float room, const Pen& pen) {
  return velmo::text_edit::break_text_lines(text, room, [&](std::u32string_view t) { return pen.width(t); });
}

void clear_placed(const pdfium::Pdfium& pdf, TextEditSession& edit) {
  for (FPDF_PAGEOBJECT object : edit.placed_objects) {
    pdf->FPDFPage_RemoveObject(edit.page.get(), object);
    // Originals are only taken off the page, because reuse_original may write into them again in a
    // later layout. Other objects belong to the caller once removed and are destroyed.
    if (std::ranges::find(edit.original_objects, object) == edit.original_objects.end())
      pdf->FPDFPageObj_Destroy(object);
  }
  // The next layout numbers its pieces by this list's size, so it has to be empty before the first
  // piece is written.
  edit.placed_objects.clear();
}

bool lacks_codes(const TextEditSession& edit, std::u32string_view text) {
  // With no set of known codes nothing is reported missing; the font is tried and check_line
  // judges the result.
  if (!edit.known_codes) return false;
  return std::ranges::any_of(text, [&](char32_t c) { return !white(c) && !edit.known_codes->contains(c); });
}

std::expected<void, std::string> use_substitute(pdf::DocSession& session, TextEditSession& edit,
                                                std::u32string_view text) {
  auto matched = match_installed_font(session, edit.font_name, edit.font, velmo::text_edit::drawn_chars(text));
  if (!matched) return std::unexpected(matched.error());
  // The font, its known codes and its word gap belong together, so they change together. Setting
  // the substitute also stops write_piece from reusing the original objects, which still carry the
  // old font.
  edit.font = matched->font;
  edit.known_codes.reset();
  edit.word_gap = 0;  // an installed font writes its own spaces
  edit.substitute = matched->family;
  return {};
}

// Shrinks text over a scan until it keeps to the lines it covers.
std::expected<std::pair<std::vector<LineRange>, float>, std::string> fit_scanned(std::u32string_view text,
                                                                            const TextEditSession& edit, Pen pen) {
  // n line feeds make at least n + 1 lines, so a text with as many feeds as there are covered
  // lines can't fit at any size.
  const auto line_feeds = static_cast<std::size_t>(std::ranges::count(text, U'\n'));
  if (line_feeds >= edit.line_count) return std::unexpected(std::string(kScanNewLine));
  float factor = 1.0f;
  std::vector<LineRange> lines = break_lines(text, edit.room, pen);
  while (lines.size() > edit.line_count) {
    // Over several lines the size drops 4% a pass: 1, 0.96, 0.9216 and so on. The sixteenth pass
    // reaches about 0.52 and the seventeenth falls just under 0.5, where the text is refused.
    float target = factor * 0.96f;
    if (edit.line_count == 1) {
      pen.size = edit.font_size * factor;
      // A single line can aim straight at its size: with room 200 and a width of 220 at factor 1,
      // the target is about 0.909. The 0.01 floor keeps the division from meeting a zero width.
      target = edit.room * factor / std::max(pen.width(text), 0.01f);
    }
    // At least 0.5% comes off each pass, so the loop still ends when the target says the line fits
    // but break_lines keeps splitting it.
    factor = std::min(factor * 0.995f, target);
    if (factor < 0.5f) return std::unexpected(std::string(kScanTooLong));
    pen.size = edit.font_size * factor;
    lines = break_lines(text, edit.room, pen);
  }
  return std::pair{std::move(lines), factor};
}

bool place_object(const pdfium::Pdfium& pdf, TextEditSession& edit, FPDF_PAGEOBJECT object) {
  // Piece k takes the k-th original's place in the page's drawing order, and further pieces follow
  // the last one: with slots 4 and 7, the pieces go to 4, 7, 8 and 9.
  const std::size_t k = edit.placed_objects.size();
  const auto& slots = edit.original_slots;
  const std::size_t at = k < slots.size() ? slots[k] : slots.empty() ? 0 : slots.back() + (k - slots.size()) + 1;
  if (!pdf->FPDFPage_InsertObjectAtIndex(edit.page.get(), object, at)) pdf->FPDFPage_InsertObject(edit.page.get(), object);
  edit.placed_objects.push_back(object);
  return true;
}

// An original object with the new line, when its laid width agrees with the
// measured one; else nothing (the object stays off the page).
FPDF_PAGEOBJECT reuse_original(const pdfium::Pdfium& pdf, TextEditSession& edit, std::size_t k,
                               std::u32string_view text, float size, float x, float y, float w) {
  FPDF_PAGEOBJECT object = edit.original_objects[k];
  pdfium::WideString wide(utf8_of(text));
  pdf->FPDFText_SetText(object, wide.get());
  pdf->FPDFTextObj_SetFontSize(object, size);
  pdf->FPDFTextObj_SetTextRenderMode(object, FPDF_TEXTRENDERMODE_FILL);
  const FS_MATRIX m{edit.matrix[0], edit.matrix[1], edit.matrix[2], edit.matrix[3], x, y};
  pdf->FPDFPageObj_SetMatrix(object, &m);
  float l = 0, b = 0, r = 0, t = 0;
  // Only the right edge is compared: with x 72 and w 100 it must lie between 171.5 and 172.5. The
  // negated test also turns down a NaN.
  if (!pdf->FPDFPageObj_GetBounds(object, &l, &b, &r, &t) || !(std::fabs(r - x - w) <= 0.5f)) return nullptr;
  return object;
}

FPDF_PAGEOBJECT new_text_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, const TextEditSession& edit,
                                std::u32string_view text, float size, float x, float y) {
  FPDF_PAGEOBJECT object = pdf->FPDFPageObj_CreateTextObj(document, edit.font, size);
  if (!object) return nullptr;
  pdfium::WideString wide(utf8_of(text));
  pdf->FPDFText_SetText(object, wide.get());
  const FS_MATRIX m{edit.matrix[0], edit.matrix[1], edit.matrix[2], edit.matrix[3], x, y};
  pdf->FPDFPageObj_SetMatrix(object, &m);
  return object;
}

std::expected<FPDF_PAGEOBJECT, std::string> write_piece(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                        TextEditSession& edit, std::u32string_view text, float size,
                                                        const PlacedPiece& piece, float baseline) {
  // Counts the pieces placed so far in this layout, so the k-th piece tries the k-th original. If
  // that one is turned down, a new object takes its place and the next piece moves on to the next
  // original.
  const std::size_t k = edit.placed_objects.size();
  FPDF_PAGEOBJECT object = nullptr;
  if (k < edit.original_objects.size() && !edit.substitute)
    object = reuse_original(pdf, edit, k, text, size, piece.x, baseline, piece.width);
  if (!object) object = new_text_object(pdf, document, edit, text, size, piece.x, baseline);
  if (!object) return std::unexpected(std::string(kCouldNotCreateText));
  // An original reused from an earlier layout may already carry the mark, so it is added only
  // where it is missing.
  if (edit.scanned && !read_scan_mark(pdf, object)) {
    if (FPDF_PAGEOBJECTMARK mark = pdf->FPDFPageObj_AddMark(object, kScanMark))
      pdf->FPDFPageObjMark_SetFloatParam(document, object, mark, "Right", edit.scan_right);
  }
  pdf->FPDFPageObj_SetFillColor(object, edit.fill[0], edit.fill[1], edit.fill[2], edit.fill[3]);
  // Also lists the object in placed_objects, which moves k on for the next piece and lets
  // clear_placed find it if a later piece fails.
  place_object(pdf, edit, object);
  return object;
}


// Caret stops from the characters as PDFium placed them; false when the line
// did not come out as written, white space aside.
bool check_line(LaidLine& line, std::u32string_view chars, const ReadBack& readback, const Pen& pen) {
  std::vector<velmo::text_edit::WrittenPiece> pieces;
  for (const PlacedPiece& piece : line.pieces) pieces.push_back({piece.start, piece.end, piece.object});
  const auto carets =
      velmo::text_edit::laid_line_carets(chars, pieces, readback, line.x, line.width, pen.gap(), pen.object_width_of());
  // lay_out left each stop at the view x of the line's left edge. Measured from there, with x0 60
  // and line.x 100, a caret at 130 along the page lands at 90.
  const float x0 = line.record.xs.front();
  line.record.xs.clear();
  for (float along : carets.along) line.record.xs.push_back(x0 + (along - line.x));
  return carets.good;
}

struct Attempt {
  std::vector<LaidLine> lines;
  float factor = 1;
  bool good = false;
};

std::expected<Attempt, std::string> lay_out(pdf::DocSession& session, TextEditSession& edit, std::u32string_view text,
                                            int attempt) {
  const pdfium::Pdfium& pdf = session.pdf;
  clear_placed(pdf, edit);
  // The second attempt comes after a failed read-back, so it needs another font whatever the known
  // codes say.
  const bool needed = attempt == 1 || lacks_codes(edit, text);
  if (needed && !edit.substitute)
    if (auto used = use_substitute(session, edit, text); !used) return std::unexpected(used.error());
  Pen pen{pdf, session.handle(), edit, edit.font_size};
  Attempt out;
  std::vector<LineRange> ranges;
  if (edit.scanned) {
    auto fitted = fit_scanned(text, edit, pen);
    if (!fitted) return std::unexpected(fitted.error());
    ranges = std::move(fitted->first);
    out.factor = fitted->second;
  } else {
    ranges = break_lines(text, edit.room, pen);
  }
  // fit_scanned shrank its own copy of the pen, so the size has to be set here before anything is
  // measured or written.
  pen.size = edit.font_size * out.factor;
  const float height = edit.matrix[3] * pen.size;
  const Matrix6& v = edit.view;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    LaidLine line{ranges[i].start, ranges[i].end};
    const std::u32string_view chars = text.substr(line.start, line.end - line.start);
    line.width = pen.width(chars);
    // 0 is left, 2 is right and other values centre: with left 72, room 300 and width 200, the
    // line starts at 72, 172 or 122.
    line.x = edit.align == 0   ? edit.left
             : edit.align == 2 ? edit.left + (edit.room - line.width)
                               : edit.left + (edit.room - line.width) * 0.5f;
    // The spacing isn't shrunk with the text, so a fitted scan keeps its line positions. From
    // baseline 700 with spacing 24, the third line sits at 652.
    line.baseline = edit.first_baseline - static_cast<float>(i) * edit.spacing;
    // The line's box is estimated from its height, not from the glyphs: baseline 700 and height 20
    // give 717 and 695.
    const float top = line.baseline + 0.85f * height, bottom = line.baseline - 0.25f * height;
    line.record.start = static_cast<std::uint32_t>(line.start);
    line.record.end = static_cast<std::uint32_t>(line.end);
    // One stop before each character and one after the last, all at the left edge until check_line
    // replaces them. A blank line writes no pieces and keeps these.
    line.record.xs.assign(chars.size() + 1, v[4] + v[0] * line.x + v[2] * top);
    line.record.top = v[5] + v[1] * line.x + v[3] * top;
    line.record.bottom = v[5] + v[1] * line.x + v[3] * bottom;
    if (!blank(chars))
      for (const auto& laid : velmo::text_edit::line_pieces(chars, pen.gap(), pen.object_width_of())) {
        PlacedPiece piece{laid.start, laid.end, line.x + laid.offset, pen.object_width(laid.text)};
        auto object = write_piece(pdf, session.handle(), edit, laid.text, pen.size, piece, line.baseline);
        if (!object) return std::unexpected(object.error());
        piece.object = *object;
        line.pieces.push_back(piece);
      }
    out.lines.push_back(std::move(line));
  }
  // Writes the changed objects into the page's content stream; without it they would be lost when
  // the page is saved or reloaded.
  pdf->FPDFPage_GenerateContent(edit.page.get());
  // Upright text: "along" is the page's x.
  const auto readback = velmo::text_edit::read_back_chars(pdf, edit.page.get(), edit.placed_objects, 0);
  out.good = true;
  if (!readback) return out;
  for (LaidLine& line : out.lines) {
    if (line.pieces.empty()) continue;
    if (!check_line(line, text.substr(line.start, line.end - line.start), *readback, pen)) out.good = false;
  }
  return out;
}

TextEditLayout result_of(const TextEditSession& edit, std::string text, const Attempt& laid) {
  const float height = edit.matrix[3] * edit.font_size * laid.factor;
  // Starting from opposite infinities, the first line sets both edges and later lines can only
  // widen them.
  float x0 = std::numeric_limits<float>::infinity(), x1 = -x0;
  TextEditLayout layout;
  for (const LaidLine& line : laid.lines) {
    x0 = std::min(x0, line.x);
    x1 = std::max(x1, line.x + line.width);
    layout.lines.push_back(line.record);
  }
  // Measured from the last line's baseline: three lines from 700 with spacing 24 and height 20
  // give 700 - 48 - 5 = 647.
  const float bottom =
      edit.first_baseline - static_cast<float>(laid.lines.size() - 1) * edit.spacing - 0.25f * height;
  layout.rect = velmo::text_edit::view_rect_of_block(edit.view, 0, {x0, bottom, x1, edit.first_baseline + 0.85f * height});
  layout.uid = edit.uid;
  layout.text = std::move(text);
  layout.font = velmo::text_edit::strip_subset_prefix(edit.font_name);
  layout.substitute = edit.substitute;
  // Left unset when the text kept its full size.
  if (laid.factor < 1) layout.fit = laid.factor;
  return layout;
}

std::expected<TextEditLayout, std::string> lay_text(pdf::DocSession& session, TextEditSession& edit,
                                                    const std::string& text) {
  const std::u32string chars = velmo::text::code_points_of(text);
  for (int attempt = 0;; ++attempt) {
    auto laid = lay_out(session, edit, chars, attempt);
    if (!laid) return std::unexpected(laid.error());
    if (laid->good) return result_of(edit, text, *laid);
    // Once a substitute is in use, another attempt would lay the same text in the same font, so
    // the edit gives up without a retry.
    if (attempt == 1 || edit.substitute) return std::unexpected(std::string(kNotWritable));
  }
}

// The font an edit writes in, as it stood before an update.
struct FontInUse {
  FPDF_FONT font;
  std::optional<std::set<char32_t>> known_codes;
  std::optional<std::string> substitute;
  float word_gap;
};

// After a failed update the page shows the last text that was laid out well,
// in the font it was laid in, so ending the edit keeps that and never the
// broken layout.
void put_back(pdf::DocSession& session, TextEditSession& edit, const FontInUse& before) {
  // These four go back before laying, since lay_text measures and picks objects by them. Its
  // layout first clears whatever the failed one left on the page.
  edit.font = before.font;
  edit.known_codes = before.known_codes;
  edit.substitute = before.substitute;
  edit.word_gap = before.word_gap;
  (void)lay_text(session, edit, edit.current_text);
}

}  // namespace

std::expected<TextEditLayout, std::string> apply_text_edit(pdf::DocSession& session, std::string_view text) {
  if (!session.text_edit) return std::unexpected(std::string(kNoTextEdit));
  // The edit is moved out while it is worked on, so each return from here on must put it back or
  // the open edit is lost. The reset is needed because a moved-from optional still holds a value.
  TextEditSession edit = std::move(*session.text_edit);
  session.text_edit.reset();
  if (edit.state == TextEditSession::State::begun) {
    // Taken once per edit, before the page is touched; later updates find the state already
    // advanced and keep the first snapshot.
    auto snapshot = edit::take_snapshot(session);
    if (!snapshot) {
      session.text_edit = std::move(edit);
      return std::unexpected(snapshot.error());
    }
    edit.snapshot = *snapshot;
    edit.state = TextEditSession::State::snapshot_taken;
  }
  std::string normalised = velmo::text_edit::normalise_edit_text(text);
  // Copied before laying, because lay_out may switch the edit to a substitute and still fail.
  const FontInUse before{edit.font, edit.known_codes, edit.substitute, edit.word_gap};
  auto laid = lay_text(session, edit, normalised);
  if (laid) edit.current_text = std::move(normalised);
  else put_back(session, edit, before);
  // Set after a failure too, since the page's objects have been taken off and laid again.
  edit.applied = true;
  // Copied out because edit is moved from on the next line.
  const PageUid uid = edit.uid;
  session.text_edit = std::move(edit);
  doc::touch_pages(session, {uid});
  return laid;
}

}  // namespace ostrane::text_edit
