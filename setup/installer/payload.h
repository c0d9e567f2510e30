#pragma once
// The install tree an installer carries: every folder, file and link of the
// app's install folder in one zstd-compressed stream, behind a header that
// holds the stream's SHA-256 so a damaged installer is caught before anything
// is written.
//
// Header (little-endian): magic "TLXPAY1\n", u64 compressed size, u64 tree
// size, 32 bytes SHA-256 of the compressed bytes. Stream records: u8 kind
// (0 end, 1 folder, 2 file, 3 symbolic link), u32 mode, u32 path length,
// path, u64 size, then that many bytes (file contents, link target).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace tallox::installer {

inline constexpr std::size_t kPayloadHeaderSize = 8 + 8 + 8 + 32;

// Packs the tree under `root` (sorted, so the same tree gives the same bytes)
// at the given zstd level.
std::expected<std::string, std::string> pack_tree(const std::filesystem::path& root, int level);

// Checks the header and the checksum; the text says what is wrong.
std::expected<void, std::string> verify_payload(std::span<const std::byte> payload);

// Writes the tree into `into`, an existing empty folder. The payload must have
// passed verify_payload. Paths are checked again while unpacking: none may
// leave `into`.
std::expected<void, std::string> unpack_payload(std::span<const std::byte> payload,
                                                const std::filesystem::path& into);

}  // namespace tallox::installer
