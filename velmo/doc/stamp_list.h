// Reading the app's stamps back from a page: the list the viewer draws its
// handles from, and the full description of one stamp for copying it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/edit_records/annot_spec.h"
#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

struct StampInfo {
  std::string id;
  std::string kind;  // "image" or "text"
  std::string label;
  std::array<float, 4> rect{};  // display [x, y, w, h]
  float opacity = 1;
  std::string author;
  std::string modified;
  bool resizable = false;
};

std::expected<std::vector<StampInfo>, std::string> list_stamps_job(pdf::EngineDoc& doc, std::uint32_t uid);

// The stamp's description as it now lies on the page; none when it cannot be
// given (a picture not placed since the document was opened).
std::expected<std::optional<edit::AnnotSpec>, std::string> stamp_spec_job(pdf::EngineDoc& doc, std::uint32_t uid,
                                                                          const std::string& id);

nlohmann::ordered_json stamp_info_json(const StampInfo& info);

}  // namespace velmo::doc
