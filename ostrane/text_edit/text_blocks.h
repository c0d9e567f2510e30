// The editable text of a page: where a page may be edited at all, its text
// grouped into blocks (the drawing app's grouping, upright text only), and
// the small measurements the re-layout shares with it. Engine thread only.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrane/session/doc_session.h"
#include "velmo/edit/text_edit/text_blocks.h"

namespace ostrane::text_edit {

using pdf::DocSession;
using pdf::PageUid;
using velmo::text_edit::Matrix6;

inline constexpr const char* kRotatedPage = "Text on rotated pages can't be edited yet.";
inline constexpr const char* kCouldNotLoadPage = "could not load the page";
inline constexpr const char* kScanMark = "QzScanText";
inline constexpr float kNoScanRight = -3.4028235e38f;

// Where a page stands for editing: its position, its view transform
// (ax, ay, bx, by, ox, oy) and its visible box (left, bottom, right, top).
struct PageFrame {
  std::size_t index = 0;
  Matrix6 view{1, 0, 0, 1, 0, 0};
  std::array<float, 4> box{};
};

// "page not found", PDFium's texts, kRotatedPage or "page has no box".
std::expected<PageFrame, std::string> text_edit_page_frame(const DocSession& session, PageUid uid);

// The `Right` of the object's first QzScanText mark (kNoScanRight when the
// mark has none); none when the object carries no such mark.
std::optional<float> read_scan_mark(const velmo::pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object);

// The width of `text` in `font` at `size`, times `scale`; 0 for blank text.
float measure_text_width(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_FONT font, float size,
                         float scale, std::u32string_view text);

// A block with what editing it needs beyond the grouping.
struct EditableBlock {
  velmo::text_edit::TextBlock block;
  bool scanned = false;
  float scan_right = kNoScanRight;
  float room = 0;  // the widest its text may become
  float left = 0;  // the smallest left of its lines
};

struct EditableText {
  std::vector<velmo::text_edit::TextRun> runs;
  std::vector<EditableBlock> blocks;
};

EditableText group_editable_text(const velmo::pdfium::Pdfium& pdf, FPDF_PAGE page, const PageFrame& frame);

// The block's box in view space, [x, y, w, h].
std::array<float, 4> block_view_rect(const PageFrame& frame, const velmo::text_edit::TextBlock& block);

// The `text_blocks` answer: [{objects, rect}]; [] for a page that cannot be
// edited or whose text is being edited.
std::expected<nlohmann::ordered_json, std::string> list_text_blocks(DocSession& session, PageUid uid);

nlohmann::ordered_json rect_json(const std::array<float, 4>& rect);

}  // namespace ostrane::text_edit
