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

#include "velmo/markup/doc_meta.h"
#include "velmo/markup/measure.h"
#include "velmo/markup/session.h"

namespace velmo::markup {

struct SaveResult {
  std::string path;
  std::string name;
  bool written = false;  // false: nothing needed writing
  bool versionsHoldRemoved = false;
  std::optional<std::string> redaction;
  DocMeta meta;
};

// Keeps a copy of the file about to be replaced; failures are silent.
using KeepPreviousVersion = std::function<void(const std::filesystem::path&)>;

// Holds the session map's lock for its whole run, file writing included.
// `dest` none saves into the session's own file; `copy` writes there and
// leaves the session bound to its file.
std::expected<SaveResult, std::string> write_markups_task(SessionMap& sessions, std::uint32_t doc,
                                                          const std::optional<std::string>& dest, bool copy,
                                                          Units units,
                                                          const KeepPreviousVersion& keep_previous = {});

}  // namespace velmo::markup
