#include "velmo/text/win_ansi.h"

#include <algorithm>
#include <array>

#include "velmo/text/utf8.h"

namespace velmo::text {
namespace {

// The characters of codes 0x80 to 0x9F, in code order (five codes are unused).
constexpr std::array<char32_t, 27> win_ansi_extras{
    U'\u20AC', U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
    U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', U'\u017D', U'\u2018',
    U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014', U'\u02DC',
    U'\u2122', U'\u0161', U'\u203A', U'\u0153', U'\u017E', U'\u0178'};

}  // namespace

bool fits_win_ansi(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::optional<char32_t> c = next_code_point(text, pos);
    if (!c) return false;
    if (*c < 0x100) continue;
    if (std::ranges::find(win_ansi_extras, *c) == win_ansi_extras.end()) return false;
  }
  return true;
}

}  // namespace velmo::text
