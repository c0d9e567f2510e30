/*
 * Decides whether a page can be edited, groups its upright text into blocks and measures what an
 * edit needs to know about them. A page uid first becomes a PageFrame, and the grouping then works
 * within that frame's box on a loaded PDFium page. Where a block's objects carry scan marks, the
 * scan's edge bounds the room its text may take. The object handles in the result belong to the
 * page, so it has to stay open while they are used; the listing gives out only indices and
 * rectangles.
 */
#include "ostrane/text_edit/text_blocks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrane/session/page_helpers.h"
#include "velmo/base/json/write.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/code_points.h"
#include "velmo/text/utf8.h"

namespace ostrane::text_edit {
namespace {

namespace pdfium = velmo::pdfium;


std::string mark_name(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECTMARK mark) {
  std::array<unsigned short, 64> buffer{};
  unsigned long bytes = 0;
  if (!pdf->FPDFPageObjMark_GetName(mark, buffer.data(), sizeof buffer, &bytes)) return {};
  // PDFium reports the length in bytes with the closing NUL counted: QzScanText comes as 22 bytes,
  // so 22 / 2 - 1 = 10 units. A length of 0 gives an empty name instead of wrapping below zero,
  // and the cap keeps the read inside the buffer.
  const std::size_t units = std::min<std::size_t>(bytes / 2 > 0 ? bytes / 2 - 1 : 0, 64);
  std::u16string text(reinterpret_cast<const char16_t*>(buffer.data()), units);
  return pdfium::utf16_to_utf8(text);
}

}  // namespace

std::expected<PageFrame, std::string> text_edit_page_frame(const DocSession& session, PageUid uid) {
  auto loaded = doc::load_page_by_uid(session, uid);
  if (!loaded) return std::unexpected(loaded.error());
  const auto& v = loaded->view;
  const float ax = v.x_axis[0], ay = v.x_axis[1];
  // A quarter turn leaves ax at about 0 and a half turn makes it negative, so both are refused.
  // Being a negated test, it refuses NaN too.
  if (!(ax > 0 && std::fabs(ax) >= std::fabs(ay))) return std::unexpected(std::string(kRotatedPage));
  auto box = doc::page_box(session, uid);
  if (!box) return std::unexpected(box.error());
  return PageFrame{loaded->position, {ax, ay, v.y_axis[0], v.y_axis[1], v.origin[0], v.origin[1]}, *box};
}

std::optional<float> read_scan_mark(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object) {
  const int count = pdf->FPDFPageObj_CountMarks(object);
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECTMARK mark = pdf->FPDFPageObj_GetMark(object, static_cast<unsigned long>(i));
    if (!mark || mark_name(pdf, mark) != kScanMark) continue;
    // Set beforehand because the result of the read is ignored: a mark without the parameter
    // leaves this value in place.
    float right = kNoScanRight;
    (void)pdf->FPDFPageObjMark_GetParamFloatValue(mark, "Right", &right);
    return right;
  }
  return std::nullopt;
}

float measure_text_width(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_FONT font, float size, float scale,
                         std::u32string_view text) {
  // Empty text counts as blank here, since all_of holds for an empty range.
  if (std::all_of(text.begin(), text.end(), velmo::text::is_unicode_white_space)) return 0;
  auto object = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_CreateTextObj(document, font, size));
  if (!object) return 0;
  pdfium::WideString wide(velmo::text::utf8_of(text));
  pdf->FPDFText_SetText(object.get(), wide.get());
  float l = 0, b = 0, r = 0, t = 0;
  if (!pdf->FPDFPageObj_GetBounds(object.get(), &l, &b, &r, &t)) return 0;
  // The object still stands at the origin, so its right bound serves as the width before scaling.
  return std::max(r, 0.0f) * scale;
}

EditableText group_editable_text(const pdfium::Pdfium& pdf, FPDF_PAGE page, const PageFrame& frame) {
  auto grouped =
      velmo::text_edit::group_text_runs(pdf, page, frame.box, velmo::text_edit::TextDirections::upright_only);
  EditableText out;
  for (auto& block : grouped.blocks) {
    EditableBlock editable;
    float min_left = std::numeric_limits<float>::infinity(), max_right = -min_left;
    for (const auto& line : block.lines) {
      min_left = std::min(min_left, line.start);
      max_right = std::max(max_right, line.end);
    }
    editable.left = min_left;
    editable.room = block.width;  // the grouping's room: the widest line, or a lone line's space to the right
    for (const auto& [index, object] : block.objects)
      if (auto right = read_scan_mark(pdf, object)) {
        // The smallest right edge among the block's marks wins. With lines from 72 to 130 and
        // marks at 150 and 140, the room is max(58, 68) = 68. A mark without an edge brings in
        // kNoScanRight, which wins the minimum, and the room falls back to the 58 the text already
        // takes.
        editable.scan_right = editable.scanned ? std::min(editable.scan_right, *right) : *right;
        editable.scanned = true;
      }
    // Text over a scan may reach the scan's right edge and no further.
    if (editable.scanned) editable.room = std::max(max_right - min_left, editable.scan_right - min_left);
    // Moved only now, because the loops above still read the block's lines and objects.
    editable.block = std::move(block);
    out.blocks.push_back(std::move(editable));
  }
  out.runs = std::move(grouped.runs);
  return out;
}

std::array<float, 4> block_view_rect(const PageFrame& frame, const velmo::text_edit::TextBlock& block) {
  return velmo::text_edit::view_rect_of_block(frame.view, 0, velmo::text_edit::block_frame_box(block));
}

nlohmann::ordered_json rect_json(const std::array<float, 4>& rect) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (float v : rect) out.push_back(velmo::json::json_f32(v));
  return out;
}

std::expected<nlohmann::ordered_json, std::string> list_text_blocks(DocSession& session, PageUid uid) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  auto frame = text_edit_page_frame(session, uid);
  // A turned page and an unknown uid alike end in an empty list, while a page that PDFium cannot
  // load is reported as an error below.
  if (!frame) return out;
  if (session.text_edit && session.text_edit->uid == uid) return out;
  auto page = pdfium::adopt<pdfium::Page>(
      session.pdf, session.pdf->FPDF_LoadPage(session.handle(), static_cast<int>(frame->index)));
  if (!page) return std::unexpected(std::string(kCouldNotLoadPage));
  for (const EditableBlock& editable : group_editable_text(session.pdf, page.get(), *frame).blocks) {
    nlohmann::ordered_json objects = nlohmann::ordered_json::array();
    // begin_text_edit compares these indices with a fresh grouping one by one, so their order and
    // number must be kept.
    for (const auto& [index, object] : editable.block.objects) objects.push_back(index);
    out.push_back({{"objects", std::move(objects)}, {"rect", rect_json(block_view_rect(*frame, editable.block))}});
  }
  return out;
}

}  // namespace ostrane::text_edit
