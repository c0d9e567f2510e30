// The overlay of a page and its previous revision from the engine's two
// renders, each read straight from PDFium's bitmap.
#pragma once

#include <expected>
#include <string>

#include "velmo/pdf/engine.h"

namespace velmo::compare {

// Calls render_a, then render_b on this thread; while B is drawn, other
// threads ready A's ink maps and the reply buffer. Answers the render reply
// (header and RGBA of the comparison) or the first render's error.
std::expected<pdf::Bytes, std::string> overlay_of_renders(const pdf::SideRender& render_a,
                                                          const pdf::SideRender& render_b);

}  // namespace velmo::compare
