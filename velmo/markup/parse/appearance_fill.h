// The colour another program filled a square or circle with, read from the
// annotation's own appearance when the dictionary names no interior colour:
// without it the markup would be drawn again with its outline only.
#pragma once

#include <optional>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

namespace velmo::markup {

// The components (one gray, three RGB or four CMYK values) of the colour of
// the first path the annotation's normal appearance fills; none when it fills
// no path, fills in another colour space, or cannot be read.
std::optional<std::vector<double>> appearance_fill_components(QPDFObjectHandle annot);

}  // namespace velmo::markup
