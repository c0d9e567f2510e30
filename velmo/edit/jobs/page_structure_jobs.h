// The jobs that turn, remove, reorder or crop the pages a document has, or
// renumber them, and the crop-box computation that cropping shares.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "velmo/edit_records/edit.h"
#include "velmo/edit/jobs/job_frame.h"
#include "velmo/pdf/history.h"

namespace velmo::edit {

using Margins = std::array<float, 4>;  // left, top, right, bottom, in points on the page as shown

inline constexpr const char* kSelectPagesFirst = "Select pages first.";
inline constexpr const char* kKeepOnePage = "A PDF needs at least one page.";
inline constexpr const char* kCropTooTight = "that crop leaves almost nothing of a page";

EditResult rotate_job(DocLookup found, const std::vector<std::uint32_t>& uids, std::int32_t quarter_turns);
EditResult delete_job(DocLookup found, const std::vector<std::uint32_t>& uids);
EditResult reorder_job(DocLookup found, const std::vector<std::uint32_t>& order);
EditResult crop_job(DocLookup found, const std::vector<std::uint32_t>& uids, const Margins& margins);
EditResult set_labels_job(DocLookup found, const std::vector<LabelRange>& ranges);
EditResult set_outline_job(DocLookup found, const std::vector<OutlineItem>& items);

// The new crop box of the page: the shown page less the margins, in the
// page's own space.
std::expected<pdf::Box, std::string> page_crop_box(EngineDoc& doc, std::uint32_t uid, const Margins& margins);
// The same for a page of displayed size w × h shown through `view`; "that
// crop leaves almost nothing of a page" under 18 points either way.
std::expected<pdf::Box, std::string> crop_box_from_margins(const pdf::PageViewTransform& view, double w, double h,
                                                          const Margins& margins);
std::expected<std::vector<pdf::Box>, std::string> compute_crop_boxes(EngineDoc& doc,
                                                                     const std::vector<std::uint32_t>& uids,
                                                                     const Margins& margins);

}  // namespace velmo::edit
