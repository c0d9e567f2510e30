// Finding where a flat form could take fields (boxes to tick, boxes and
// lines to write on, runs of underscores) and listing a page's existing
// fields for the front end's own input controls.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/edit_records/document_records.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"

namespace velmo::doc {

// One place found: rect is [x0, y0, x1, y1] in page space.
struct Candidate {
  std::array<float, 4> rect{};
  bool check = false;
  bool multiline = false;
};

// Upper lines of the page first (bands of 6 points by the top), then left to
// right; stable.
void sort_by_band(std::vector<Candidate>& candidates);

// The places a loaded page offers, none on a turned page or one with fields.
std::vector<edit::FoundField> find_page_fields(const pdfium::Pdfium& pdf, FPDF_PAGE page, std::uint32_t uid);
std::expected<std::vector<edit::FoundField>, std::string> find_fields_job(pdf::EngineDoc& doc);

struct FieldInfo {
  std::uint32_t index = 0;
  std::string name, label, kind;
  std::array<float, 4> rect{};  // display [x, y, w, h]
  std::string value;
  bool checked = false;
  std::vector<std::string> options;
  std::vector<std::uint32_t> selected;
  bool read_only = false, required = false, multiline = false;
  std::string export_value;
};

// The widgets of a loaded page, with the form told the page is open meanwhile.
std::vector<FieldInfo> list_page_fields(const pdfium::Pdfium& pdf, FPDF_FORMHANDLE form, FPDF_PAGE page,
                                        const pdf::PageViewTransform& view);
std::expected<std::vector<FieldInfo>, std::string> list_fields_job(pdf::EngineDoc& doc, std::uint32_t uid);

nlohmann::ordered_json found_field_json(const edit::FoundField& field);
nlohmann::ordered_json field_info_json(const FieldInfo& info);

}  // namespace velmo::doc
