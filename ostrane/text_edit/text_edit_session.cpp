/*
 * Opens, updates and ends the one text edit a document can hold, kept in session.text_edit.
 * Beginning groups the page's text afresh, finds the block by its object indices, and copies out
 * the font, matrix, room and text that the edit starts from. Each update goes through
 * apply_text_edit, and its layout is returned with the document's state. The open edit owns the
 * loaded page, because the object handles it stores belong to that page.
 */
#include "ostrane/text_edit/text_edit_session.h"

#include <algorithm>
#include <cmath>

#include "ostrane/session/text_session.h"
#include "ostrane/text_edit/apply_text_edit.h"
#include "ostrane/text_edit/text_blocks.h"
#include "velmo/edit/text_edit/substitute_fonts.h"
#include "velmo/edit/text_edit/word_pieces.h"
#include "velmo/text/code_points.h"
#include "velmo/text/utf8.h"

namespace ostrane::text_edit {
namespace {

namespace pdfium = velmo::pdfium;
using velmo::text_edit::TextBlock;
using velmo::text_edit::TextLine;

// A wrapped line becomes a space; a line that ended although the next line's
// first word would still have fitted after it was a hard break.
bool hard_break_between(const TextLine& line, const TextLine& next, float widest) {
  const std::size_t m = std::max<std::size_t>(next.chars.size(), 1);
  std::size_t w = next.chars.find(U' ');
  if (w == std::u32string::npos) w = next.chars.size();
  w = std::max<std::size_t>(w, 1);
  const float first_word = (next.end - next.start) * static_cast<float>(w) / static_cast<float>(m);
  return widest + 0.5f >= 0.28f * line.size + (line.end - line.start) + first_word;
}

// Joins the lines into one text and gives each its range of code-point positions. The box of a
// line reaches from 0.85 of the size above the baseline to 0.25 below it: at size 12 on baseline
// 700 that is 710.2 to 697 in page space, or 131.8 to 145 in the view of an unturned page 842
// high.
TextEditLayout layout_of_block(const PageFrame& frame, PageUid uid, const TextBlock& block) {
  const Matrix6& v = frame.view;
  float widest = 0;
  for (const TextLine& line : block.lines) widest = std::max(widest, line.end - line.start);
  TextEditLayout layout;
  layout.uid = uid;
  std::uint32_t n = 0;
  for (std::size_t k = 0; k < block.lines.size(); ++k) {
    const TextLine& line = block.lines[k];
    TextEditLine out;
    out.start = n;
    out.end = n + static_cast<std::uint32_t>(line.chars.size());
    const float t = line.baseline + 0.85f * line.size;
    const float x0 = v[0] * line.start + v[2] * t + v[4];
    for (float x : line.carets) out.xs.push_back(x0 + (x - line.start));
    out.top = v[5] + v[1] * line.start + v[3] * t;
    out.bottom = v[5] + v[1] * line.start + v[3] * (line.baseline - 0.25f * line.size);
    layout.lines.push_back(std::move(out));
    for (char32_t c : line.chars) velmo::text::append_utf8(layout.text, c);
    n += static_cast<std::uint32_t>(line.chars.size());
    if (k + 1 < block.lines.size()) {
      layout.text.push_back(hard_break_between(line, block.lines[k + 1], widest) ? '\n' : ' ');
      // The separator takes a position of its own that lies in no line's range: after NOTES at 0
      // to 5, the next line starts at 6. Without this step, later ranges would drift from the
      // text.
      ++n;
    }
  }
  layout.rect = block_view_rect(frame, block);
  return layout;
}

// Collects the characters from the whole page's runs, not just the block's, since an embedded font
// may be a subset and what it has drawn is known to be in it. A font that is not embedded gives no
// set at all, which is different from an empty one.
std::optional<std::set<char32_t>> codes_drawn_with(const pdfium::Pdfium& pdf, FPDF_FONT font,
                                                   const EditableText& text) {
  if (!font || pdf->FPDFFont_GetIsEmbedded(font) == 0) return std::nullopt;
  std::set<char32_t> codes;
  for (const auto& run : text.runs)
    if (run.font == font)
      for (const auto& c : run.chars) codes.insert(c.code);
  return codes;
}

// Measures with the edit's own font, size, matrix and original text, so those fields must be
// filled in before this is called.
float positioned_word_gap(const pdf::DocSession& session, const pdf::TextEditSession& edit, const TextBlock& block,
                          const std::vector<velmo::text_edit::TextRun>& runs) {
  const auto width = [&](std::u32string_view t) {
    return measure_text_width(session.pdf, session.handle(), edit.font, edit.font_size, edit.matrix[0], t);
  };
  return velmo::text_edit::positioned_word_gap(velmo::text::code_points_of(edit.original_text),
                                               edit.font_size * edit.matrix[0], width, block, runs);
}

}  // namespace

std::expected<TextEditLayout, std::string> begin_text_edit(pdf::DocSession& session, PageUid uid,
                                                           const std::vector<std::uint32_t>& objects) {
  // Comes before the page is loaded and grouped, because ending an edit can change the page's
  // objects. The earlier edit stays ended even if a later step here fails.
  if (auto ended = pdf::end_text_session(session); !ended) return std::unexpected(ended.error());
  auto frame = text_edit_page_frame(session, uid);
  if (!frame) return std::unexpected(frame.error());
  const pdfium::Pdfium& pdf = session.pdf;
  auto page = pdfium::adopt<pdfium::Page>(pdf, pdf->FPDF_LoadPage(session.handle(), static_cast<int>(frame->index)));
  if (!page) return std::unexpected(std::string(kCouldNotLoadPage));
  EditableText text = group_editable_text(pdf, page.get(), *frame);
  auto same_objects = [&](const EditableBlock& b) {
    // Same indices, same order, same count: a list taken before another edit renumbered the
    // objects is refused unless it still matches a block.
    return std::ranges::equal(b.block.objects, objects, {}, [](const auto& o) { return o.first; });
  };
  auto found = std::ranges::find_if(text.blocks, same_objects);
  if (found == text.blocks.end()) return std::unexpected(std::string(kTextChanged));
  const TextBlock& block = found->block;

  pdf::TextEditSession edit;
  edit.uid = uid;
  edit.font = block.lines.front().font;
  edit.font_name = velmo::text_edit::base_font_name(pdf, edit.font);
  edit.known_codes = codes_drawn_with(pdf, edit.font, text);
  // The first object's size and fill stand for the whole block, even where later objects differ.
  FPDF_PAGEOBJECT first = block.objects.front().second;
  if (!pdf->FPDFTextObj_GetFontSize(first, &edit.font_size)) edit.font_size = 0;
  unsigned r = 0, g = 0, b = 0, a = 255;
  if (pdf->FPDFPageObj_GetFillColor(first, &r, &g, &b, &a)) edit.fill = {r, g, b, a};
  for (const auto& [index, object] : block.objects) {
    edit.original_objects.push_back(object);
    edit.original_slots.push_back(index);
  }
  // Until the first update, the objects standing on the page are the original ones.
  edit.placed_objects = edit.original_objects;
  TextEditLayout layout = layout_of_block(*frame, uid, block);
  layout.font = velmo::text_edit::strip_subset_prefix(edit.font_name);
  edit.original_text = edit.current_text = layout.text;
  edit.view = frame->view;
  edit.matrix = block.matrix;
  edit.left = found->left;
  edit.first_baseline = block.lines.front().baseline;
  edit.room = found->room;
  edit.spacing = block.spacing;
  edit.scanned = found->scanned;
  edit.scan_right = found->scanned ? found->scan_right : kNoScanRight;
  edit.line_count = block.lines.size();
  edit.align = block.align;
  edit.word_gap = positioned_word_gap(session, edit, block, text.runs);
  // Closing the page on return would leave the stored object handles dangling, so the edit takes
  // it over.
  edit.page = std::move(page);
  // Stored only once complete, so none of the error returns above leaves a half-filled edit in the
  // session.
  session.text_edit = std::move(edit);
  return layout;
}

std::expected<std::pair<pdf::DocState, TextEditLayout>, std::string> update_text_edit(pdf::DocSession& session,
                                                                                      std::string_view text) {
  auto laid = apply_text_edit(session, text);
  if (!laid) return std::unexpected(laid.error());
  // The state is built after the re-layout, so it reflects the new text; a refused text returns
  // above without one.
  return std::pair{pdf::build_doc_state(session), std::move(*laid)};
}

// With no edit open this still succeeds and returns the current state.
std::expected<pdf::DocState, std::string> end_text_edit(pdf::DocSession& session) {
  if (auto ended = pdf::end_text_session(session); !ended) return std::unexpected(ended.error());
  return pdf::build_doc_state(session);
}

}  // namespace ostrane::text_edit
