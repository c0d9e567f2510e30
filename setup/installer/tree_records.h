#pragma once
// The records of an install tree stream, shared by the packer and the writer.

#include <cstdint>

namespace tallox::installer {

enum class RecordKind : std::uint8_t { End = 0, Folder = 1, File = 2, Link = 3 };

}  // namespace tallox::installer
