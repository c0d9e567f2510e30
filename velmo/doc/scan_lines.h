// The size and baselines of recognised lines drawn back as real text: one
// size for the whole box, lines evenly spaced when they nearly were.
#pragma once

#include <vector>

#include "velmo/edit_records/redaction_records.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::doc {

// For each line, the size at which its text in `font` is as wide as its box,
// held within 0.7 and 1.4 times 1.15 × the box height (1.15 × the height when
// the text has no width).
std::vector<float> scan_line_font_sizes(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_FONT font,
                                        const std::vector<edit::ScanLine>& lines);

// The median of the line sizes, held within 4 and 144 points.
float common_scan_size(std::vector<float> sizes);

// Each line's baseline 0.12 × size above its box bottom; three lines or more
// whose gaps all lie within a quarter of the median gap are evenly spaced.
std::vector<float> scan_line_baselines(const std::vector<edit::ScanLine>& lines, float size);

}  // namespace velmo::doc
