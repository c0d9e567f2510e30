// A picture as a page of its own: a pasted picture (`insertImageData`) and a
// picture file given to `insertFiles`. The page is sized from the picture,
// one pixel to the point, shrunk to fit an A4 sheet either way up but never
// enlarged, built in the page graveyard and moved in as one history step.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "ostrane/session/doc_session.h"
#include "velmo/doc/picture_decode.h"

namespace ostrane::edit {

// Pictures that would take more than this as RGBA are refused before decoding.
inline constexpr std::uint64_t kPictureDecodeLimit = 512ull << 20;

inline constexpr const char* kBadImageData = "bad image data";

// (width, height) in points of the page that shows a picture of this many pixels.
std::pair<float, float> picture_page_size(std::uint32_t width, std::uint32_t height);

// Decodes the bytes ("could not read image: {}") and places the picture.
std::expected<void, std::string> paste_image_page(pdf::DocSession& session, std::string_view bytes,
                                                  std::uint64_t position, const std::string& label);

std::expected<void, std::string> insert_picture_page(pdf::DocSession& session, const velmo::doc::Picture& picture,
                                                     std::uint64_t position, const std::string& label);

}  // namespace ostrane::edit
