// Stamps: pictures, text and redaction marks that the app places on pages as
// annotations with their own appearance, so that every viewer shows them, and
// with their description in the private key ZkSpec. Deleting a stamp hides
// it; the save leaves hidden stamps out of the written file.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "velmo/edit_records/annot_spec.h"
#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

// left, bottom, right, top in page space.
using PageBox = std::array<float, 4>;

// Creates one stamp annotation named `id` on page `uid`, then redraws the
// page. A stamp whose drawing fails is taken off the page again. The
// description goes under `spec_key` (the PDF editor keeps its own key).
std::expected<void, std::string> place_stamp_annot(pdf::DocumentRecord& doc, std::uint32_t uid, const std::string& id,
                                                   const edit::AnnotSpec& spec, const char* spec_key = "ZkSpec");

// place_stamp_annot, and a picture stamp's picture kept in the stamp tables
// for saving.
std::expected<void, std::string> add_stamp_annots(pdf::EngineDoc& doc, std::uint32_t uid, const std::string& id,
                                                  const edit::AnnotSpec& spec, const char* spec_key = "ZkSpec");

// Hides or shows the stamp `id` of page `uid` and redraws the page.
std::expected<void, std::string> set_stamp_hidden(pdf::EngineDoc& doc, std::uint32_t uid, const std::string& id,
                                                  bool hidden);

// Moves a stamp and/or changes its opacity, with a new modification date.
std::expected<void, std::string> update_stamp(pdf::EngineDoc& doc, std::uint32_t uid, const std::string& id,
                                              const std::optional<PageBox>& rect, const std::optional<float>& opacity);

// The values a stamp update replaced, for its undo.
struct StampUpdate {
  std::optional<PageBox> rect;
  std::optional<float> opacity;
};

// update_stamp, after reading the values it replaces (only those it is
// given), then the page redrawn; answers those previous values.
std::expected<StampUpdate, std::string> apply_stamp_update(pdf::EngineDoc& doc, std::uint32_t uid,
                                                           const std::string& id, const StampUpdate& change);

// A stamp's opacity as read back: ZkAlpha, else the alpha of its first object
// with a fill colour, else 1.
float stamp_alpha(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot);

// "zk-<unix milliseconds>-<counter>"; takes the number from the uid counter.
std::string new_stamp_id(pdf::EngineDoc& doc);

}  // namespace velmo::doc
