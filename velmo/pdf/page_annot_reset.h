// Taking the app's own markup annotations off PDFium pages, and forgetting
// which annotations were the app's. Page edits, pages copied in from another
// drawing and page content restored from the history call these; the markups
// themselves live on in the markup store and are written again by the next save.
// Engine thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::pdf {

// Removes the annotations at these indexes of a loaded page; repeated
// indexes count once, and an empty list leaves the page as it is.
void remove_annots_by_index(const pdfium::Pdfium& pdf, FPDF_PAGE page, std::vector<int> indexes);

// Every page counts as prepared (nothing left to hide before it is drawn) and
// each page's list of app-markup annotations is empty; the lists exist from
// then on, as if the markups had loaded with none of them in the file. The
// record of annotations hidden per page index goes too.
void reset_page_state(EngineDoc& doc);

// The per-page-index annotation record of every page, by page uid, taken
// before pages move, go or come back...
std::unordered_map<std::uint32_t, PageAnnotState> page_annot_state_by_uid(const EngineDoc& doc);

// ...and laid out again by the pages' indexes after: each page takes its own
// record along. The record of a page no longer in the document is stashed
// until it comes back; a page with none is yet to be prepared and has no
// app markups.
void place_page_annot_state(EngineDoc& doc, std::unordered_map<std::uint32_t, PageAnnotState> states);

}  // namespace velmo::pdf
