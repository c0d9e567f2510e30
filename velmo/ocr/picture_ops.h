// The picture work the recognisers do before reading: cutting, resizing and
// the inverted grey copy that lets light lettering on a dark field be read.
#pragma once

#include <cstdint>
#include <vector>

#include "velmo/ocr/ocr_word.h"

namespace velmo::ocr {

// Every whole pixel as 255 minus its grey (R × 0.299 + (G × 0.587 + B × 0.114)
// in floats, rounded half away from zero), alpha 255; same size.
std::vector<std::uint8_t> invert_gray(const std::vector<std::uint8_t>& bgra);

// The columns [x0, x1) of the rows [y0, y1); the caller keeps them inside.
BgraPicture cut_picture(const BgraView& picture, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                        std::uint32_t y1);

enum class ResizeFilter { Triangle, CatmullRom };

BgraPicture resize_picture(const BgraView& picture, std::uint32_t width, std::uint32_t height, ResizeFilter filter);

// One grey byte a pixel (299 R + 587 G + 114 B) / 1000, for the engine.
std::vector<std::uint8_t> grey_pixels(const BgraView& picture);

}  // namespace velmo::ocr
