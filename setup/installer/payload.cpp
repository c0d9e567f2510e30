/*
 * Turns an install tree into a single payload string and checks such a string before anything is
 * unpacked from it. pack_tree writes the tree as records, cuts that stream into pieces, compresses
 * each as its own zstd frame and puts sizes and digests in front. check_payload goes the other way
 * only as far as needed: read_piece_list bounds every size, then the digests are compared on
 * several cores. The pieces it returns are views into the caller's payload, so that memory must
 * outlive them.
 */
#include "setup/installer/payload.h"

#include <sodium.h>
#include <sys/stat.h>
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include <zstd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "setup/installer/fs_util.h"
#include "setup/installer/tree_records.h"

namespace tallox::installer {
namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'T', 'L', 'X', 'P', 'A', 'Y', '2', '\n'};
constexpr std::size_t kDigestSize = 32;
// Magic, tree size and piece count: the first piece entry starts at byte 20.
constexpr std::size_t kFixedHeaderSize = 8 + 8 + 4;
// Entry i starts at 20 + 40 * i, so with three pieces the compressed bytes begin at 140.
constexpr std::size_t kPieceEntrySize = 8 + kDigestSize;

// Stream bytes per piece: big enough that the pieces compress nearly as well
// as one stream, small enough that the first is ready soon and a tree of a
// few tens of megabytes gives every core work.
constexpr std::size_t kPieceBytes = 2 << 20;

// Low byte first on any machine: 0x01020304 is appended as 04 03 02 01.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
// Goes from the last byte down, so the first ends up lowest: 10 27 00 00 gives 0x2710. It checks
// no bounds; callers do that first.
std::uint64_t get_le(const std::byte* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | std::to_integer<std::uint64_t>(p[i]);
  return v;
}

// A record takes 17 bytes plus its path and data, so a folder named "bin" takes 20. RecordReader
// reads the fields in this same order.
void put_record(std::string& out, RecordKind kind, std::uint32_t mode, const std::string& path, std::string_view data) {
  out.push_back(static_cast<char>(kind));
  put_u32(out, mode);
  put_u32(out, static_cast<std::uint32_t>(path.size()));
  out += path;
  put_u64(out, data.size());
  out += data;
}

std::array<unsigned char, kDigestSize> digest_of(const void* data, std::size_t size) {
  std::array<unsigned char, kDigestSize> digest{};
  crypto_generichash(digest.data(), digest.size(), static_cast<const unsigned char*>(data), size, nullptr, 0);
  return digest;
}

std::unexpected<std::string> damaged() {
  return std::unexpected(std::string("the installer is damaged (its checksum does not match)"));
}

// The header's piece list, each piece placed in the stream; every size is
// checked against the payload and the frame's own header.
std::expected<CheckedPayload, std::string> read_piece_list(std::span<const std::byte> payload) {
  // The size is tested first, so that the magic and the two numbers after it are read inside the
  // payload.
  if (payload.size() < kFixedHeaderSize || std::memcmp(payload.data(), kMagic, sizeof kMagic) != 0)
    return std::unexpected(std::string("the installer carries no install tree"));
  CheckedPayload checked{static_cast<std::size_t>(get_le(payload.data() + 8, 8)), {}};
  // The limit is found by dividing, so a huge count can't overflow: 100 payload bytes leave room
  // for (100 - 20) / 40 = 2 entries.
  const std::uint64_t count = get_le(payload.data() + 16, 4);
  // Even an empty tree has its end record, so at least one piece.
  if (count == 0 || count > (payload.size() - kFixedHeaderSize) / kPieceEntrySize) return damaged();
  std::size_t at = kFixedHeaderSize + kPieceEntrySize * count;
  std::uint64_t offset = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t compressed = get_le(payload.data() + kFixedHeaderSize + kPieceEntrySize * i, 8);
    // The subtraction can't wrap: `at` starts within the payload and grows only by sizes that
    // passed this test.
    if (compressed > payload.size() - at) return damaged();
    auto bytes = payload.subspan(at, compressed);
    ZSTD_frameHeader frame{};
    // Zero means a complete header; an error and a request for more bytes are both nonzero. The
    // frame must state its content size, because that places the next piece.
    if (ZSTD_getFrameHeader(&frame, bytes.data(), bytes.size()) != 0 || frame.frameType != ZSTD_frame ||
        frame.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN || frame.frameContentSize > checked.tree_size - offset)
      return damaged();
    checked.pieces.push_back({bytes, static_cast<std::size_t>(offset), static_cast<std::size_t>(frame.frameContentSize)});
    at += compressed;
    offset += frame.frameContentSize;
  }
  // The pieces must fill both payload and tree exactly. Frames of 2, 2 and 1 MiB land at offsets
  // 0, 2 and 4 MiB and need a tree size of 5 MiB.
  if (at != payload.size() || offset != checked.tree_size) return damaged();
  return checked;
}

}  // namespace

// Threads draw indexes from a shared counter, so a quick one simply takes more. `work` runs on
// several threads at once and must not throw on a helper. A count of 0 starts no helper and calls
// nothing.
void run_on_cores(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto loop = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  const std::size_t workers = std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
  // Declared after `next` and `loop`, so the helpers are joined before what they use is destroyed.
  std::vector<std::jthread> helpers;
  for (std::size_t i = 1; i < workers; ++i) helpers.emplace_back(loop);
  loop();
}

std::expected<std::string, std::string> pack_tree(const fs::path& root, int level) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  if (error) return std::unexpected(path_error(root, error.value()));
  // Sorting also puts a folder before its contents, which the tree writer needs: it makes each
  // folder when its record comes.
  std::sort(entries.begin(), entries.end());

  std::string tree;
  for (const fs::path& entry : entries) {
    const std::string relative = entry.lexically_relative(root).generic_string();
    struct stat st{};
    // lstat describes a link itself, not what it points to.
    if (::lstat(entry.c_str(), &st) != 0) return std::unexpected(path_error(entry, errno));
    const std::uint32_t mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      put_record(tree, RecordKind::Folder, mode, relative, {});
    } else if (S_ISLNK(st.st_mode)) {
      put_record(tree, RecordKind::Link, mode, relative, fs::read_symlink(entry).string());
    } else if (S_ISREG(st.st_mode)) {
      auto contents = read_whole_file(entry);
      if (!contents) return std::unexpected(contents.error());
      put_record(tree, RecordKind::File, mode, relative, *contents);
    } else {
      return std::unexpected(entry.string() + ": not a folder, file or link");
    }
  }
  tree.push_back(static_cast<char>(RecordKind::End));

  tree.push_back(static_cast<char>(RecordKind::End));

  std::vector<std::string> pieces;
  // One context serves all pieces: each ZSTD_compress2 call starts a new frame and keeps the
  // parameters set here.
  std::unique_ptr<ZSTD_CCtx, std::size_t (*)(ZSTD_CCtx*)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, level);
  // The pieces' own checksums catch a fault of the packer itself.
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);
  for (std::size_t at = 0; at < tree.size(); at += kPieceBytes) {
    const std::size_t size = std::min(kPieceBytes, tree.size() - at);
    // Room for the worst case, cut to the real size after compression.
    std::string piece(ZSTD_compressBound(size), '\0');
    std::size_t packed = ZSTD_compress2(cctx.get(), piece.data(), piece.size(), tree.data() + at, size);
    if (ZSTD_isError(packed)) return std::unexpected(std::string("compression failed: ") + ZSTD_getErrorName(packed));
    piece.resize(packed);
    pieces.push_back(std::move(piece));
  }

  std::string out(kMagic, sizeof kMagic);
  put_u64(out, tree.size());
  put_u32(out, static_cast<std::uint32_t>(pieces.size()));
  for (const std::string& piece : pieces) {
    put_u64(out, piece.size());
    // Taken over the compressed bytes, so a check needs no unpacking.
    const auto digest = digest_of(piece.data(), piece.size());
    out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
  for (const std::string& piece : pieces) out += piece;
  return out;
}

std::expected<CheckedPayload, std::string> check_payload(std::span<const std::byte> payload) {
  auto checked = read_piece_list(payload);
  if (!checked) return checked;
  // Threads only ever clear this flag, so the order in which they finish doesn't matter.
  std::atomic<bool> all_match{true};
  run_on_cores(checked->pieces.size(), [&](std::size_t i) {
    const auto& piece = checked->pieces[i];
    const auto digest = digest_of(piece.compressed.data(), piece.compressed.size());
    // The 8 skips the entry's size field: the digest of piece 2 is at 20 + 80 + 8 = 108.
    const std::byte* listed = payload.data() + kFixedHeaderSize + kPieceEntrySize * i + 8;
    if (std::memcmp(digest.data(), listed, kDigestSize) != 0) all_match = false;
  });
  if (!all_match) return damaged();
  return checked;
}

}  // namespace tallox::installer
