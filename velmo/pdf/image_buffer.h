// The buffer a render draws into and replies with: the image header, then
// width × height pixels of four bytes, each byte `fill` to begin with. A
// render asks for the paper it draws onto (0xFF opaque white, 0 clear), so
// the buffer is written once before the drawing, not zeroed and then filled.
#pragma once

#include <cstdint>
#include <vector>

namespace velmo::pdf {

std::vector<std::uint8_t> make_filled_image_buffer(std::uint32_t width, std::uint32_t height, std::uint8_t fill);

}  // namespace velmo::pdf
