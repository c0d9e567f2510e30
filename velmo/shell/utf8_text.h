#pragma once
// Small UTF-8 helpers for texts that come from the page or the environment.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmo::shell {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text);

// Decodes the code point at `pos` and advances `pos` past it; nothing (and `pos`
// unchanged) when the bytes there are not well-formed UTF-8.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

// Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// The text without leading and trailing Unicode white space. Malformed UTF-8 is
// kept as it is (it is never white space).
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace velmo::shell
