// Telling blank pages: a page is blank when it has no text and, drawn 200
// pixels wide on white, less than 0.3 % of its pixels are darker than a light
// grey.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

inline constexpr int kBlankTestWidth = 200;
inline constexpr int kInkGreyBelow = 200;
inline constexpr float kBlankInkRatio = 0.003f;

// Rec. 709 grey of an RGBA picture's pixels darker than the ink threshold.
std::size_t count_ink_pixels(const std::uint8_t* rgba, std::size_t pixel_count);

bool is_blank_ink(std::size_t ink, std::size_t pixel_count);

// True when the page has a character that is not white space.
bool page_has_text(const pdfium::Pdfium& pdf, FPDF_PAGE page);

// The verdict on the page at `index`, loaded as `page`; an error when it
// cannot be drawn.
std::expected<bool, std::string> page_is_blank(pdf::EngineDoc& doc, int index, FPDF_PAGE page);
// The same for a page of any document, drawn with its form when it has one.
std::expected<bool, std::string> page_is_blank(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, int index,
                                              FPDF_PAGE page, FPDF_FORMHANDLE form);

}  // namespace velmo::doc
