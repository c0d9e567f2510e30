/*
 * Converts UTF-16 units to UTF-8 and cuts buffers at the first NUL.
 */
#include "velmo/pdf/utf16.h"

#include "velmo/pdf/pdfium/pdfium_text.h"

namespace velmo::pdf {

std::string utf16_to_string(std::span<const std::uint16_t> units) {
  return pdfium::utf16_to_utf8({reinterpret_cast<const char16_t*>(units.data()), units.size()});
}

// The result points into the caller's buffer, which must outlive it.
std::span<const std::uint16_t> until_nul(std::span<const std::uint16_t> units) {
  for (std::size_t i = 0; i < units.size(); ++i)
    if (units[i] == 0) return units.first(i);
  return units;
}

}  // namespace velmo::pdf
