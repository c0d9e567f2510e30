// The page's text as editable paragraphs: each straight, visible text object
// becomes a run, runs on one baseline in one font join into lines, and lines
// stacked like those of one paragraph join into blocks. Nothing is cached:
// every call reads the page afresh and changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::pdf {
struct EngineDoc;
}

namespace velmo::text_edit {

// a, b, c, d, e, f: x' = a·x + c·y + e, y' = b·x + d·y + f.
using Matrix6 = std::array<float, 6>;

// Text direction: the quarter turn of the text's x axis in page space
// (0 toward +x, 1 toward +y, 2 toward −x, 3 toward −y). Positions are given
// along the direction (s) and up from it (u).
std::array<float, 2> page_point_of(std::uint8_t dir, float s, float u);
// The along coordinate of a page point.
float along_of(std::uint8_t dir, float x, float y);

struct RunChar {
  char32_t code;
  float start, end;
};

struct TextRun {
  FPDF_PAGEOBJECT object = nullptr;
  std::uint32_t index = 0;  // position among the page's top-level objects
  FPDF_FONT font = nullptr;
  Matrix6 matrix{1, 0, 0, 1, 0, 0};
  std::vector<RunChar> chars;
  float start = 0, end = 0, baseline = 0, size = 0, along_scale = 1;
  std::uint8_t dir = 0;
};

struct TextLine {
  std::vector<std::size_t> runs;  // run numbers in joining order
  std::u32string chars;
  std::vector<float> carets;  // one more than chars
  FPDF_FONT font = nullptr;
  float start = 0, end = 0, baseline = 0, size = 0;
  std::uint8_t dir = 0;
};

struct TextBlock {
  std::vector<TextLine> lines;
  std::vector<std::pair<std::uint32_t, FPDF_PAGEOBJECT>> objects;  // ascending by index
  Matrix6 matrix{1, 0, 0, 1, 0, 0};
  float spacing = 0, along_scale = 1, width = 0;
  std::uint8_t align = 0;  // 0 left, 1 centred, 2 right
  std::uint8_t dir = 0;
  float first_limit = 0;  // the limit of the line that started the block
};

struct GroupedText {
  std::vector<TextRun> runs;
  std::vector<TextBlock> blocks;
};

// Which text objects may be grouped: straight text in any of the four
// directions, or only upright, unmirrored text whose matrix turns or skews by
// at most 0.001 (the PDF editor, which edits no turned text).
enum class TextDirections { all, upright_only };

// `box` is the page's visible box [left, bottom, right, top].
GroupedText group_text_runs(const pdfium::Pdfium& pdf, FPDF_PAGE page, const std::array<float, 4>& box,
                            TextDirections directions = TextDirections::all);

// The view rectangle [x, y, w, h] of a box (along0, up0, along1, up1) of a
// direction, through the page's view matrix.
std::array<float, 4> view_rect_of_block(const Matrix6& view, std::uint8_t dir, const std::array<float, 4>& box);

// The block's box in its direction frame: line starts and ends, from below
// the last baseline to above the first.
std::array<float, 4> block_frame_box(const TextBlock& block);

// The page's visible box by uid: crop box, else media box; "page has no box".
std::expected<std::array<float, 4>, std::string> page_box(pdf::EngineDoc& doc, std::uint32_t uid);

// A page found by uid and loaded for grouping, with its view matrix and box.
struct PageForGrouping {
  int index = 0;
  Matrix6 view{1, 0, 0, 1, 0, 0};
  std::array<float, 4> box{};
  pdfium::Page page;
};
std::expected<PageForGrouping, std::string> load_page_for_grouping(pdf::EngineDoc& doc, std::uint32_t uid);

// The `text_blocks` job: [{objects, rect}] in block order; [] for the page of
// the text edit in progress.
std::expected<nlohmann::ordered_json, std::string> text_blocks_job(pdf::EngineDoc& doc, std::uint32_t uid);

}  // namespace velmo::text_edit
