// The jobs that judge pages by how they render: deleting blank pages and
// cropping white margins away.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "velmo/edit/jobs/job_frame.h"

namespace velmo::edit {

inline constexpr const char* kNoBlankPages =
    "There are no blank pages: every page has text, a drawing or a markup on it.";
inline constexpr const char* kEveryPageBlank = "Every page is blank, so nothing was deleted.";
inline constexpr const char* kNoWhiteMargins = "There are no white margins to remove.";

// `marked_page_uids`: pages with at least one markup, never deleted.
EditResult delete_blank_job(DocLookup found, const std::set<std::uint32_t>& marked_page_uids);
EditResult crop_to_content_job(DocLookup found, const std::vector<std::uint32_t>& uids, float pad);

}  // namespace velmo::edit
