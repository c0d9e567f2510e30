// Whether a document's pages may be changed now, judged on its session
// before any page edit starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "velmo/markup/session.h"

namespace velmo::edit {

inline constexpr std::string_view still_reading_text =
    "Still reading this drawing's markups. Try again in a moment.";

// The refusal, or none when the pages may change: "document is closed",
// markups still being read, a write-blocked file that holds markups (they
// would have to be written again), or markups that could not be read. A
// document that must be saved to a new file is not refused here; saving
// says so. Takes the session map's lock.
std::optional<std::string> doc_session(markup::SessionMap& sessions, std::uint32_t doc);

}  // namespace velmo::edit
