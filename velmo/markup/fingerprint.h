// The change fingerprint of a file: its length and the SHA-256 of its last
// 65,536 bytes. Cheap on large drawings, and an incremental save always
// changes the tail.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "velmo/markup/session.h"

namespace velmo::markup {

inline constexpr std::size_t fingerprint_tail = 65536;

Fingerprint fingerprint_of(std::span<const std::uint8_t> bytes);

// The fingerprint of an open file as it is on disk now, reading only its
// tail; the system's error text when it cannot be read.
std::expected<Fingerprint, std::string> fingerprint_of_file(int fd);

// The fingerprint the file had when it was `length` bytes long, taken from
// its first `length` bytes.
std::expected<Fingerprint, std::string> fingerprint_of_file_prefix(int fd, std::uint64_t length);

}  // namespace velmo::markup
