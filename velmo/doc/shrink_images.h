// Making oversized pictures smaller: every upright, opaque picture on a
// page shown sharper than asked is resampled to the asked resolution and
// stored again as a JPEG of the asked quality, in the same place.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

inline constexpr const char* kNoPicturesAbove = "No pictures are above that resolution.";

// How many pictures were replaced. Works on any PDFium document; pages done
// before a failure keep their new pictures (callers hold a snapshot or work
// on a copy).
std::expected<unsigned, std::string> shrink_images(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, float dpi,
                                                   std::uint8_t quality);

// The same on an open document: with any picture replaced, every page gets a
// new revision and the next save prunes what the old pictures left.
std::expected<unsigned, std::string> shrink_document_images(pdf::EngineDoc& doc, float dpi, std::uint8_t quality);

// The grey bytes of a one-byte-a-pixel bitmap, rows packed.
std::vector<std::uint8_t> gray_from_bitmap(int width, int height, const std::uint8_t* buffer, int stride);

}  // namespace velmo::doc
