/*
 * Fits recognised lines to real text in steps that feed each other: a font size per line from its
 * measured width, one common size from those, and baselines placed with that size. Line boxes are
 * [x, y, width, height] with y growing downwards.
 */
#include "velmo/doc/scan_lines.h"

#include <algorithm>
#include <cmath>

#include "velmo/doc/ocr_text_layer.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace velmo::doc {
namespace {

// The width of `text` at size 1 in `font`; 0 when it cannot be measured.
float unit_width(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_FONT font, const std::string& text) {
  // The object is never put on a page; its handle frees it on return.
  pdfium::PageObject object = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_CreateTextObj(document, font, 1));
  if (!object) return 0;
  const pdfium::WideString wide(text);
  pdf->FPDFText_SetText(object.get(), wide.get());
  float l = 0, b = 0, r = 0, t = 0;
  if (!pdf->FPDFPageObj_GetBounds(object.get(), &l, &b, &r, &t)) return 0;
  return std::max(r - l, 0.0f);
}

// Held within [lo, hi]; a range left empty by a bad height keeps its low end.
float held_within(float value, float lo, float hi) { return std::max(lo, std::min(value, hi)); }

}  // namespace

std::vector<float> scan_line_font_sizes(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_FONT font,
                                        const std::vector<edit::ScanLine>& lines) {
  std::vector<float> fitted;
  for (const edit::ScanLine& line : lines) {
    const float s0 = 1.15f * line.rect[3];
    const float width = unit_width(pdf, document, font, line.text);
    // A box 200 wide and 10 high whose text measures 20 at size 1 gives 200 / 20 = 10, within the
    // limits 8.05 and 16.1.
    const float size = width > 0.01f ? line.rect[2] / width : s0;
    fitted.push_back(held_within(size, 0.7f * s0, 1.4f * s0));
  }
  return fitted;
}

float common_scan_size(std::vector<float> sizes) {
  if (sizes.empty()) return 4;
  sort_f32(sizes);
  // With an even count this takes the upper of the two middle sizes: 10 and 12 give 12.
  return held_within(sizes[sizes.size() / 2], 4, 144);
}

std::vector<float> scan_line_baselines(const std::vector<edit::ScanLine>& lines, float size) {
  std::vector<float> baselines;
  for (const edit::ScanLine& line : lines) baselines.push_back(line.rect[1] + line.rect[3] - 0.12f * size);
  if (baselines.size() < 3) return baselines;
  std::vector<float> gaps = consecutive_gaps(baselines);
  sort_f32(gaps);
  const float pitch = gaps[(baselines.size() - 1) / 2];
  const std::vector<float> unsorted = consecutive_gaps(baselines);
  const bool even = std::all_of(unsorted.begin(), unsorted.end(),
                                [pitch](float g) { return std::fabs(g - pitch) <= 0.25f * pitch; });
  // Baselines 100, 112 and 125 have gaps 12 and 13 and a pitch of 13, so they become 100, 113 and
  // 126. The first line stays put.
  if (even)
    for (std::size_t i = 1; i < baselines.size(); ++i) baselines[i] = baselines[0] + pitch * static_cast<float>(i);
  return baselines;
}


}  // namespace velmo::doc
