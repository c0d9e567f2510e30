#pragma once
// Which texts the standard PDF fonts can write: they use WinAnsiEncoding,
// which holds Latin-1 and a few typographic characters in 0x80 to 0x9F.

#include <string_view>

namespace velmo::text {

// True when every character of the UTF-8 text is below U+0100 or one of the
// characters WinAnsiEncoding places in 0x80 to 0x9F. Malformed UTF-8 fails.
bool fits_win_ansi(std::string_view text);

}  // namespace velmo::text
