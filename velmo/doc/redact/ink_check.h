// Whether redaction changed a page anywhere but where it meant to: the page
// is drawn before and after at 72 dpi, annotations left out, and compared
// outside its marks and the pieces it removed whole, grown by two pixels for
// the smoothing of their edges. Reading the text back only proves that no
// marked word stayed; this proves that nothing unmarked went.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velmo/doc/redact/mark_box.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::pdf {
struct DocumentRecord;
}

namespace velmo::doc::redact {

inline constexpr double kInkCheckDpi = 72;
inline constexpr int kInkGrowPixels = 2;
// A channel may differ by this much without counting: PDFium's smoothing of
// the same shape drawn again from rounded numbers.
inline constexpr int kInkTolerance = 40;

// The open document as it would be saved, loaded again: what the file holds,
// not the pages PDFium keeps in memory.
std::expected<pdfium::Document, std::string> saved_copy(pdf::DocumentRecord& doc);

struct InkPage {
  std::size_t index = 0;  // the same in both documents
  MarkBoxes allowed;      // where a change is meant
};

// The pixels of page `index` outside `allowed` that differ between the two
// documents beyond the tolerance.
std::expected<std::uint64_t, std::string> changed_ink(const pdfium::Pdfium& pdf, FPDF_DOCUMENT before,
                                                      FPDF_DOCUMENT after, const InkPage& page);

}  // namespace velmo::doc::redact
