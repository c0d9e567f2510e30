// Recognised text put into the document: the invisible text layer over
// scanned pages, and a scanned box redrawn as real, visible text. Both are
// undone through the snapshot taken before them, so each answers an empty
// batch. Engine thread only.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ostrane/doc/added_text_font.h"
#include "ostrane/doc/doc_operations.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/view_space.h"

namespace ostrane::doc {

inline constexpr const char* kNoTextThere = "no text was found there";
inline constexpr const char* kRotatedPage = "Text on rotated pages can't be edited yet.";
inline constexpr const char* kCouldNotCreateText = "PDFium could not create text";

// The page as displayed to page space, as a matrix.
velmo::pdf::Matrix view_to_page(const velmo::pdf::PageViewTransform& view);

// Each page's earlier invisible text replaced by its words.
OpResult add_ocr_text(pdf::DocSession& session, const pdf::op::AddOcrText& ocr);

// The scanned lines drawn in Arial over a cover of the paper's colour.
OpResult add_scan_text(pdf::DocSession& session, const pdf::op::ScanText& scan);

}  // namespace ostrane::doc
