// The jobs that place, move, restyle and delete stamps and signatures, and
// the word their history labels give a stamp.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velmo/edit_records/edit.h"
#include "velmo/edit/jobs/job_frame.h"

namespace velmo::edit {

inline constexpr const char* kNoOtherPages = "There are no other pages.";
inline constexpr const char* kStampTooSmall = "That's too small.";

// "date", "tick", "cross", "initials", "signature" or "picture" for the
// stamp `id` of page `uid`.
std::expected<std::string, std::string> stamp_kind_name(EngineDoc& doc, std::uint32_t uid, const std::string& id);

// `author` is the user's name: the document keeps it for later stamps.
EditResult add_stamp_job(DocLookup found, std::uint32_t uid, const AnnotSpec& spec, const std::string& author);
EditResult add_stamps_job(DocLookup found, const std::vector<StampPlacement>& items, const std::string& author);
// `rect` is [x, y, w, h] in display points of the page.
EditResult move_stamp_job(DocLookup found, std::uint32_t uid, const std::string& id, const Rect& rect);
EditResult delete_stamp_job(DocLookup found, std::uint32_t uid, const std::string& id);
EditResult stamp_opacity_job(DocLookup found, std::uint32_t uid, const std::string& id, float opacity);

}  // namespace velmo::edit
