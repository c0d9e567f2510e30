#pragma once
// What makes a piece of page text a word: at least one letter or digit. Used
// by the word count, where pieces of only punctuation or symbols do not count.

#include <cstddef>
#include <string_view>

namespace velmo::text {

// Unicode Alphabetic or Numeric.
bool is_letter_or_digit(char32_t c);

// Pieces of `text` between runs of Unicode white space that hold at least one
// letter or digit. Malformed UTF-8 reads as U+FFFD, which is neither.
std::size_t count_words(std::string_view text);

}  // namespace velmo::text
