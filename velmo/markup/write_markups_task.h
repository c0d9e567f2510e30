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
#include "velmo/pdf/save/save_result.h"

namespace velmo::markup {


// Keeps a copy of the file about to be replaced; failures are silent.
using KeepPreviousVersion = std::function<void(const std::filesystem::path&)>;

// Holds the session map's lock for its whole run, file writing included.
// `dest` none saves into the session's own file; `copy` writes there and
// leaves the session bound to its file.
// The answer is the save command's own (a data-only record); the caller adds
// what it knows of kept versions.
std::expected<pdf::SaveResult, std::string> write_markups_task(SessionMap& sessions, std::uint32_t doc,
                                                          const std::optional<std::string>& dest, bool copy,
                                                          Units units,
                                                          const KeepPreviousVersion& keep_previous = {});

}  // namespace velmo::markup
