// Headers, footers, a watermark (text or picture), a page background and
// Bates numbers drawn into the content of the chosen pages, as ordinary page
// content in the standard PDF fonts, around the pages' own content, which
// keeps its bytes. Engine thread only. The change is undone through the
// snapshot its edit takes first; a failure leaves the document as it was.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/doc/added_content.h"
#include "velmo/doc/mark_layout.h"
#include "velmo/edit_records/marks_records.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"

namespace velmo::doc {

inline constexpr const char* kMarksLatinOnly =
    "Headers, footers and watermarks use the standard PDF fonts, which only cover Latin text. Take out the other "
    "characters and try again.";
inline constexpr const char* kCouldNotLoadFont = "could not load the font";
inline constexpr const char* kCouldNotCreateText = "PDFium could not create text";
inline constexpr const char* kWatermarkSize = "Choose a watermark size above 0 points.";
inline constexpr const char* kWatermarkTooSmallToRepeat =
    "That watermark is too small to repeat across the page. Choose a larger size or turn off repeating.";

std::expected<void, std::string> draw_marks(pdf::EngineDoc& doc, const edit::Marks& marks);

// The pieces both programs draw marks with; each program loads its pages and
// chooses the fonts itself.

enum class MarkLine { header, footer, watermark };
enum class MarkSlot { left, center, right };

// One text to draw on one page.
struct MarkText {
  std::string text;  // tokens expanded
  const std::string* font = nullptr;
  float size = 0;
  float opacity = 1;
  MarkLine line = MarkLine::header;
  MarkSlot slot = MarkSlot::center;
  edit::Colour colour{};
};

// Header and footer slots, then the text watermark, with texts that are
// only white space once expanded left out.
std::vector<MarkText> page_mark_texts(const edit::Marks& marks, const MarkTokenContext& tokens);

struct PictureSize {
  std::uint32_t width = 1, height = 1;
};

// kWatermarkSize when the marks hold a text watermark whose size is not a
// positive number of points: such a mark would be drawn nowhere to be seen.
std::expected<void, std::string> check_watermark_size(const edit::Marks& marks);

// The watermark picture's size in pixels, each at least 1. `bad_data` when
// the text is not Base64; `unreadable` followed by the decoder's text when
// the bytes are no picture it can read.
std::expected<PictureSize, std::string> watermark_picture_size(const edit::WatermarkImage& image,
                                                               std::string_view bad_data,
                                                               std::string_view unreadable);

// One page to mark: the scratch pages its marks are drawn on, its visible
// box in page space and its size as displayed.
struct MarkPage {
  const pdfium::Pdfium& pdf;
  FPDF_DOCUMENT document;
  PageLayers layers;
  const pdf::PageViewTransform& view;
  double w = 0, h = 0;
  std::array<float, 4> box{};  // left, bottom, right, top
};

// Draws the background, the texts (one font each, in order) and the picture
// watermark: what goes behind the page's content on the under layer, the
// rest on the over layer.
std::expected<void, std::string> draw_page_marks(const MarkPage& page, const edit::Marks& marks,
                                                 const std::vector<MarkText>& texts, std::span<const FPDF_FONT> fonts,
                                                 std::optional<PictureSize> picture);

}  // namespace velmo::doc
