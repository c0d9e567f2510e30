// Reading a range of an open file whole, retrying short and interrupted reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace velmo::files {

// `length` bytes from `offset` into `out`; the system's error text, or an
// input/output error when the file ends first.
std::expected<void, std::string> read_at(int fd, std::uint8_t* out, std::size_t length, std::uint64_t offset);

}  // namespace velmo::files
