#pragma once
// The install tree an installer carries: every folder, file and link of the
// app's install folder in one stream, cut into pieces that are compressed
// apart (zstd) so several cores can unpack them at once. Each piece's BLAKE2b
// digest is in the header: a damaged installer is found before anything is
// written.
//
// Header (little-endian): magic "TLXPAY2\n", u64 tree size, u32 piece count,
// then for each piece its u64 compressed size and 32-byte digest, then the
// pieces. Stream records: u8 kind (0 end, 1 folder, 2 file, 3 symbolic link),
// u32 mode, u32 path length, path, u64 size, then that many bytes (file
// contents, link target).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tallox::installer {

// One compressed piece and where its bytes go in the tree stream.
struct PayloadPiece {
  std::span<const std::byte> compressed;
  std::size_t offset;
  std::size_t size;
};

// A payload whose header and digests have been checked.
struct CheckedPayload {
  std::size_t tree_size;
  std::vector<PayloadPiece> pieces;
};

// Packs the tree under `root` (sorted, so the same tree gives the same bytes)
// at the given zstd level.
std::expected<std::string, std::string> pack_tree(const std::filesystem::path& root, int level);

// Checks the header and every piece's digest; the text says what is wrong.
std::expected<CheckedPayload, std::string> check_payload(std::span<const std::byte> payload);

// Runs `work(i)` for i in [0, count) on this thread and one helper per
// further core; every call has returned when it returns.
void run_on_cores(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace tallox::installer
