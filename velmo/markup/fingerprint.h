// The change fingerprint of a file: its length and the SHA-256 of its last
// 65,536 bytes. Cheap on large drawings, and an incremental save always
// changes the tail.
#pragma once

#include <cstdint>
#include <span>

#include "velmo/markup/session.h"

namespace velmo::markup {

inline constexpr std::size_t fingerprint_tail = 65536;

Fingerprint fingerprint_of(std::span<const std::uint8_t> bytes);

}  // namespace velmo::markup
