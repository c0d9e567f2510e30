// A stamp's description as stored in its annotation: compact JSON with
// `kind` first and reals that always show a point (1.0), so a stored text
// stamp starts exactly with {"kind":"text".
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velmo/edit_records/annot_spec.h"

namespace velmo::doc {

nlohmann::ordered_json annot_spec_tree(const edit::AnnotSpec& spec);
std::string ser_annot_spec(const edit::AnnotSpec& spec);
std::expected<edit::AnnotSpec, std::string> de_annot_spec(std::string_view text);

}  // namespace velmo::doc
