// Walking what is drawn on a page: the visible box that defines view space,
// the straight segments of its vector paths (for snapping) and one compact
// record per page object (for the vector comparison).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "velmo/pdf/pdfium/pdfium_library.h"
#include "velmo/pdf/view_space.h"

namespace velmo::pdf {

// Form objects are followed this deep below the page and no further.
inline constexpr int kMaxFormDepth = 13;
// No further object is started once the segment list holds more floats.
inline constexpr std::size_t kMaxSegmentFloats = 2'399'999;
inline constexpr std::size_t kMaxVectorItems = 400'000;

struct VectorItem {
  std::vector<float> points;  // paths: thinned x, y pairs in view space
  std::uint64_t style = 0;    // FNV-1a of the object's appearance
  std::array<float, 4> bbox{};  // min x, min y, max x, max y in view space
  std::int32_t attribute = 0;   // paths: segment count; text: UTF-16 length
  float stroke_width = 0;
  std::uint8_t kind = 2;  // 0 path, 1 text, 2 other, 3 image
};

enum VectorKind : std::uint8_t { kPathItem = 0, kTextItem = 1, kOtherItem = 2, kImageItem = 3 };

PageGeometry page_geometry(const pdfium::Pdfium& pdf, FPDF_PAGE page);

// The object's own matrix (identity when PDFium cannot give it).
Matrix object_matrix(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object);

void collect_path_segments(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object, const Matrix& parent,
                           const PageGeometry& geometry, std::vector<float>& out, int depth);

void collect_vector_items(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object, const Matrix& parent,
                          const PageGeometry& geometry, FPDF_TEXTPAGE text_page, std::vector<VectorItem>& out,
                          int depth);

// Every segment of a page: the page vectors reply.
std::vector<float> page_segments(const pdfium::Pdfium& pdf, FPDF_PAGE page);

// 64-bit FNV-1a, fed least significant byte first.
class StyleHash {
 public:
  void byte(std::uint8_t b) { value_ = (value_ ^ b) * 0x100000001b3ull; }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

}  // namespace velmo::pdf
