// Whether a command that writes an open drawing out, markups included, may
// go ahead: the drawing's markups must be read and writable again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "velmo/markup/session.h"

namespace velmo::files {

// None when the drawing may be written, else the text that says why not
// ("document is closed", markups still loading or unreadable, or a file whose
// markups could not be written again). Takes the session map's lock briefly.
std::optional<std::string> refuse_write(markup::SessionMap& sessions, std::uint32_t doc);

}  // namespace velmo::files
