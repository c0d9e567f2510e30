// PDFium hands text out as little-endian UTF-16; the app works in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmo::pdf {

// Decodes UTF-16 code units; a valid surrogate pair becomes one character,
// every unpaired surrogate U+FFFD.
std::string utf16_to_string(std::span<const std::uint16_t> units);

// The units up to the first NUL (or all of them).
std::span<const std::uint16_t> until_nul(std::span<const std::uint16_t> units);

}  // namespace velmo::pdf
