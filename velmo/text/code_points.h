// Text as a list of Unicode scalar values, for code that measures, breaks
// and compares text one character at a time.
#pragma once

#include <string>
#include <string_view>

namespace velmo::text {

// Invalid UTF-8 becomes U+FFFD.
std::u32string code_points_of(std::string_view utf8);
std::string utf8_of(std::u32string_view text);
// The characters that are not Unicode White_Space, in their order.
std::u32string without_white_space(std::u32string_view text);

}  // namespace velmo::text
