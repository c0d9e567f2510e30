#pragma once
// The Unicode Uppercase property, for text measured by its letter case.

namespace velmo::text {

// True for the code points with the Unicode Uppercase property (upper-case
// letters and the other upper-case forms such as Ⓐ and Ⅳ).
bool is_unicode_uppercase(char32_t c);

}  // namespace velmo::text
