// JSON of the vector comparison, written without spaces.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "velmo/pdf/engine_request.h"

namespace velmo::compare {

// One entry of an object being written: `,` unless it is the first, the key,
// then [[x,y,w,h],...] with each float in its shortest form, whole numbers
// with ".0", non-finite values as null.
void ser_field_rects(std::string& out, bool first, std::string_view key,
                     const std::vector<std::array<float, 4>>& rects);

// {"regions":[[x,y,w,h],...],"rasterOnly":false}
std::string compare_changes_json(const pdf::CompareChangesResult& result);

}  // namespace velmo::compare
