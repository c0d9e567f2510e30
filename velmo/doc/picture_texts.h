// Placing a picture given as Base64 text, with the texts it answers when it
// fails: each app has its own.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velmo/doc/picture_decode.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::doc {

struct PictureTexts {
  const char* bad_data = "That picture couldn't be read.";
  const char* unreadable = "could not read the picture: ";  // the decoder's message follows
  const char* not_made = "PDFium could not create the picture";
  const char* not_placed = "PDFium could not place the picture";
  std::uint64_t decode_limit = kPictureDecodeLimit;
};

// `picture_object` with the given texts and decoding limit.
std::expected<pdfium::PageObject, std::string> picture_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                              std::string_view picture,
                                                              const pdf::PageViewTransform& view,
                                                              const std::array<float, 4>& rect,
                                                              const PictureTexts& texts);

}  // namespace velmo::doc
