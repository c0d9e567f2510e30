// Headers, footers, a watermark (text or picture), a page background and
// Bates numbers drawn into the content of the chosen pages, as ordinary page
// content in the standard PDF fonts. Engine thread only. The change is undone
// through the snapshot its edit takes first; a failure part-way leaves the
// pages done so far changed.
#pragma once

#include <expected>
#include <string>

#include "velmo/edit_records/marks_records.h"
#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

inline constexpr const char* kMarksLatinOnly =
    "Headers, footers and watermarks use the standard PDF fonts, which only cover Latin text. Take out the other "
    "characters and try again.";
inline constexpr const char* kCouldNotLoadFont = "could not load the font";
inline constexpr const char* kCouldNotCreateText = "PDFium could not create text";
inline constexpr const char* kWatermarkSize = "Choose a watermark size above 0 points.";
inline constexpr const char* kWatermarkTooSmallToRepeat =
    "That watermark is too small to repeat across the page. Choose a larger size or turn off repeating.";

std::expected<void, std::string> draw_marks(pdf::EngineDoc& doc, const edit::Marks& marks);

}  // namespace velmo::doc
