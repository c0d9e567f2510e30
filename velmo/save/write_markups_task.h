// Saving a drawing whose pages are untouched: its markups are appended to
// the file's own bytes as one incremental update, written to a temporary
// sibling that replaces the target once it is on disk.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "velmo/markup/measure.h"
#include "velmo/markup/session.h"
#include "velmo/pdf/save_result.h"

namespace velmo::markup {


// Puts the written temporary file in place of the target in an in-place
// save, keeping the file it replaces as a version; error: the system's text.
using ReplaceInPlace =
    std::function<std::expected<void, std::string>(const std::filesystem::path& temp, const std::filesystem::path& target)>;

// Holds the session map's lock for its whole run, file writing included.
// `dest` none saves into the session's own file; `copy` writes there and
// leaves the session bound to its file. Without `replace_in_place` an
// in-place save keeps no version.
// The answer is the save command's own (a data-only record); the caller adds
// what it knows of kept versions.
std::expected<pdf::SaveResult, std::string> write_markups_task(SessionMap& sessions, std::uint32_t doc,
                                                          const std::optional<std::string>& dest, bool copy,
                                                          Units units,
                                                          const ReplaceInPlace& replace_in_place = {});

}  // namespace velmo::markup
