// The page picture that OCR reads, made on the engine thread, together with
// what the page's own text layer is like. When that text is sound it is kept
// out of the picture, so recognition sees only what the text layer lacks.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velmo/ocr/ocr_word.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::pdf {
struct EngineDoc;
}

namespace velmo::ocr {

struct OcrPagePicture {
  BgraPicture picture;
  std::uint64_t text_chars = 0;  // characters of the text layer that are not white space
  float scale = 1;               // picture pixels per point
  bool busy = false;             // a picture or form object, or 20 paths or more
};

// What a page holds, counted through form objects at any depth.
struct PageObjectTally {
  std::vector<std::pair<FPDF_PAGEOBJECT, FPDF_TEXT_RENDERMODE>> texts;
  std::uint32_t paths = 0, pictures = 0, forms = 0;

  bool busy() const { return pictures > 0 || forms > 0 || paths >= 20; }
};

void classify_page_object(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object, PageObjectTally& tally);

// A text layer is sound when it has a character that is not white space and
// fewer than a quarter as many bad ones (U+FFFD and control characters).
struct TextLayerQuality {
  std::uint64_t non_white = 0;
  std::uint64_t bad = 0;
  bool sound() const { return non_white > 0 && 4 * bad < non_white; }
};
TextLayerQuality text_layer_quality(std::string_view text);

// Pixels across for a page of w × h points as shown: 300 dpi, or less so that
// the longer side stays within `max_side`; at least 16.
std::uint32_t ocr_picture_width(float w, float h, std::uint32_t max_side);
// Pixels down for that width: the page's proportions, never above `max_side`.
std::uint32_t ocr_picture_height(std::uint32_t width, float w, float h, std::uint32_t max_side);

// The same for a page already loaded: `index` is its position in `document`,
// `w` × `h` its size as shown.
std::expected<OcrPagePicture, std::string> probe_loaded_page(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                             FPDF_PAGE page, std::size_t index, float w, float h,
                                                             std::uint32_t max_side);

// The engine job: the picture of the page with `uid`, drawn without
// annotations, with its longer side within `max_side`.
std::expected<OcrPagePicture, std::string> probe_text_layer(pdf::EngineDoc& doc, std::uint32_t uid,
                                                            std::uint32_t max_side);

}  // namespace velmo::ocr
