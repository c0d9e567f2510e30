// Headers, footers, page numbers, Bates numbers, a text or picture watermark
// and a page background drawn onto chosen pages as ordinary page content,
// around the pages' own content, which keeps its bytes.
// The edit takes a whole-document snapshot first, which undoes the run and
// puts the document back when it fails part-way.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "ostrane/session/doc_session.h"
#include "velmo/edit_records/marks_records.h"

namespace ostrane::doc {

// Bates numbers are padded to at most this many digits; more are refused,
// since each marked page would carry a text of that length.
inline constexpr std::uint64_t kMostBatesDigits = 65535;
inline constexpr const char* kTooManyBatesDigits = "Bates numbers can have at most 65,535 digits.";
inline constexpr const char* kBadImageData = "bad image data";
inline constexpr const char* kUnreadableImage = "could not read image: ";

std::expected<void, std::string> draw_marks(pdf::DocSession& session, const velmo::edit::Marks& marks);

}  // namespace ostrane::doc
