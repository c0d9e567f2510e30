/*
 * Opens an edit session on one block of page text. The block's lines become a single text, with a
 * line feed or a space chosen between neighbours, and their stops become carets in view
 * coordinates. That text and those carets go back in the reply, while the font, size, colour,
 * geometry and open page go into the document's edit state for later layouts. A failing step
 * returns before the new state is stored.
 */
#include "velmo/edit/text_edit/begin_text_edit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "velmo/doc/detach_markups.h"
#include "velmo/edit/text_edit/apply_text_edit.h"
#include "velmo/edit/text_edit/substitute_fonts.h"
#include "velmo/edit/text_edit/text_blocks.h"
#include "velmo/edit/text_edit/word_pieces.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/text/utf8.h"

namespace velmo::text_edit {
namespace {

// The six numbers are an affine matrix in PDF order: x' = m0·x + m2·y + m4 and y' = m1·x + m3·y +
// m5.
std::array<float, 2> to_view(const Matrix6& m, std::array<float, 2> p) {
  return {m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5]};
}

// The caret runs from 0.85 of the size above the baseline to 0.25 below it: size 12 on baseline
// 100 gives 110.2 and 97. Both ends are mapped separately, so a rotated view turns the caret too.
std::array<float, 4> caret_of(const Matrix6& view, std::uint8_t dir, float s, float baseline, float size) {
  const auto top = to_view(view, page_point_of(dir, s, baseline + 0.85f * size));
  const auto bottom = to_view(view, page_point_of(dir, s, baseline - 0.25f * size));
  return {top[0], top[1], bottom[0], bottom[1]};
}

// The indices must agree in number and order with the block's; a subset or a reordered list finds
// nothing, and the caller then reports that the text changed.
const TextBlock* chosen_block(const GroupedText& grouped, const std::vector<std::uint32_t>& objects) {
  for (const TextBlock& block : grouped.blocks) {
    if (block.objects.size() != objects.size()) continue;
    if (std::equal(objects.begin(), objects.end(), block.objects.begin(),
                   [](std::uint32_t index, const auto& entry) { return index == entry.first; }))
      return &block;
  }
  return nullptr;
}

// Line feed when the next line's first word would have fitted on this line
// (the paragraph ended there), else a space (the line wrapped).
char32_t separator_after(const TextLine& line, const TextLine& next, float widest) {
  const std::size_t n = next.chars.size();
  std::size_t k = next.chars.find(U' ');
  if (k == std::u32string::npos) k = n;
  // A next line that starts with a space would give a word of no characters, so at least one is
  // counted.
  k = std::max<std::size_t>(k, 1);
  const float first_word = (next.end - next.start) * static_cast<float>(k) / static_cast<float>(std::max<std::size_t>(n, 1));
  return widest + 0.5f >= 0.28f * line.size + (line.end - line.start) + first_word ? U'\n' : U' ';
}

}  // namespace

std::expected<LayoutReply, std::string> begin_text_edit_job(pdf::EngineDoc& doc, std::uint32_t uid,
                                                            const std::vector<std::uint32_t>& objects) {
  const pdfium::Pdfium& pdf = doc.pdf;
  if (auto detached = doc::detach_markup_annots(doc); !detached) return std::unexpected(detached.error());
  // An edit still open must be finished before the page is loaded, so that the grouping below sees
  // its outcome; the result is handed on in the reply.
  auto settled = finish_text_edit(doc, true);
  if (!settled) return std::unexpected(settled.error());

  auto found = load_page_for_grouping(doc, uid);
  if (!found) return std::unexpected(found.error());
  const GroupedText grouped = group_text_runs(pdf, found->page.get(), found->box);
  const TextBlock* block = chosen_block(grouped, objects);
  if (!block) return std::unexpected(std::string(kTextChanged));

  const TextLine& first_line = block->lines.front();
  FPDF_FONT font = first_line.font;
  const std::string font_name = font ? base_font_name(pdf, font) : std::string();
  // Stays unset unless the font is embedded. The set is gathered from all the page's runs in that
  // font, not just this block's.
  std::optional<std::set<char32_t>> known;
  if (font && pdf->FPDFFont_GetIsEmbedded(font)) {
    known.emplace();
    for (const TextRun& run : grouped.runs)
      if (run.font == font)
        for (const RunChar& c : run.chars) known->insert(c.code);
  }
  // Size and fill are read from the first object alone and stand for the whole block; unreadable
  // values become 0 and opaque black.
  FPDF_PAGEOBJECT first_object = block->objects.front().second;
  float font_size = 0;
  if (!pdf->FPDFTextObj_GetFontSize(first_object, &font_size)) font_size = 0;
  std::array<unsigned, 4> fill{0, 0, 0, 255};
  if (!pdf->FPDFPageObj_GetFillColor(first_object, &fill[0], &fill[1], &fill[2], &fill[3])) fill = {0, 0, 0, 255};

  TextLayout layout;
  layout.uid = uid;
  float widest = 0, start = std::numeric_limits<float>::infinity();
  for (const TextLine& line : block->lines) {
    widest = std::max(widest, line.end - line.start);
    start = std::min(start, line.start);
  }
  std::u32string text;
  for (std::size_t i = 0; i < block->lines.size(); ++i) {
    const TextLine& line = block->lines[i];
    LayoutLine out;
    // Line ranges count code points, not bytes of the UTF-8 text, and the separator lies in
    // neither line: "ab" and "cd" give [0, 2) and [3, 5).
    out.start = static_cast<std::uint32_t>(text.size());
    for (float s : line.carets) out.carets.push_back(caret_of(found->view, block->dir, s, line.baseline, line.size));
    text += line.chars;
    out.end = static_cast<std::uint32_t>(text.size());
    layout.lines.push_back(std::move(out));
    if (i + 1 < block->lines.size()) text.push_back(separator_after(line, block->lines[i + 1], widest));
  }
  for (char32_t c : text) text::append_utf8(layout.text, c);
  layout.rect = view_rect_of_block(found->view, block->dir, block_frame_box(*block));
  layout.font = strip_subset_prefix(font_name);

  pdf::TextEditState edit;
  for (const auto& [index, object] : block->objects) edit.objects.push_back(object);
  edit.font_name = font_name;
  edit.start_text = layout.text;
  edit.current_text = layout.text;
  edit.view_matrix = found->view;
  edit.font = font;
  edit.known_chars = std::move(known);
  edit.block_matrix = block->matrix;
  edit.start = start;
  edit.first_baseline = first_line.baseline;
  edit.fill = fill;
  edit.uid = uid;
  edit.font_size = font_size;
  edit.along_scale = block->along_scale;
  edit.width = block->width;
  edit.spacing = block->spacing;
  edit.align = block->align;
  edit.dir = block->dir;
  // The measuring function reads `edit` by reference, so it may run only once the font and size
  // are set and before `edit` is moved away.
  const auto width = [&](std::u32string_view t) { return edit_text_width(pdf, doc.handle(), edit, t); };
  edit.word_gap = positioned_word_gap(text, font_size * block->along_scale, width, *block, grouped.runs);
  // The page moves in with the edit because the object handles kept there are valid only while it
  // is open.
  edit.page = std::move(found->page);
  doc.text_edit = std::move(edit);
  return LayoutReply{std::move(layout), doc.pages, *settled};
}

}  // namespace velmo::text_edit
