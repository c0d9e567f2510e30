// Recognising redaction marks among a page's annotations and listing them:
// a Redact annotation, or a Highlight carrying the app's redact spec. The
// apply step and the listing command both read marks through these.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/doc/redact/mark_box.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::pdf {
struct EngineDoc;
}

namespace velmo::doc::redact {

inline constexpr int kAnnotRedact = 28;
inline constexpr int kAnnotHighlight = 9;
inline constexpr int kAnnotPopup = 16;
inline constexpr int kAnnotFlagHidden = 2;

// The text value of `key`; empty when absent.
std::string annot_string(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const char* key);

// The app's private description of the annotation: ZkSpec, else OstraneSpec.
std::string annot_spec_text(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot);

// Subtype Redact, or a Highlight whose spec begins {"kind":"redact" exactly.
bool is_redact_annot(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot);

// The bounding box of each quadrilateral, or the ordered Rect without any.
MarkBoxes list_annot_rects(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot);

// The label shown in the box: the redact spec's label, or for other marks
// their OverlayText; trimmed of white space.
std::string read_redact_spec(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot);

// Annotation indexes of the app's own markups on page `index`: those are
// never marks and never removed by a redaction.
std::vector<std::uint32_t> markup_annots_of(const pdf::EngineDoc& doc, std::size_t index);

// One mark as the front end gets it; rectangles in view space [x, y, w, h].
struct RedactionMark {
  std::uint32_t uid = 0;
  std::uint32_t page = 0;
  std::string id;  // NM, or "#" and the annotation's index
  std::array<float, 4> rect{};
  std::vector<std::array<float, 4>> rects;
  std::string label;
};

std::expected<std::vector<RedactionMark>, std::string> redaction_marks_job(pdf::EngineDoc& doc);

nlohmann::ordered_json redaction_mark_json(const RedactionMark& mark);

}  // namespace velmo::doc::redact
