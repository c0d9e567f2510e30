#pragma once
// UTF-8 helpers shared by both programs: decoding, validity, Unicode white
// space. Texts come from the page, the environment and PDFium.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::text {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text);

// Decodes the code point at `pos` and advances `pos` past it; nothing (and `pos`
// unchanged) when the bytes there are not well-formed UTF-8.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

// Decodes the code point at `pos` and advances `pos` past it; bytes that are
// not well-formed UTF-8 give U+FFFD and consume one byte, so decoding picks up
// again at the next lead byte.
char32_t next_code_point_or_replacement(std::string_view text, std::size_t& pos);

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t c);

// Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// The text without leading and trailing Unicode white space. Malformed UTF-8 is
// kept as it is (it is never white space).
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace velmo::text
