#include "setup/installer/payload.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "setup/installer/fs_util.h"

namespace tallox::installer {
namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'T', 'L', 'X', 'P', 'A', 'Y', '1', '\n'};
enum class Kind : std::uint8_t { End = 0, Folder = 1, File = 2, Link = 3 };

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
std::uint64_t get_u64(const std::byte* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | std::to_integer<std::uint64_t>(p[i]);
  return v;
}

void put_record(std::string& out, Kind kind, std::uint32_t mode, const std::string& path, std::string_view data) {
  out.push_back(static_cast<char>(kind));
  put_u32(out, mode);
  put_u32(out, static_cast<std::uint32_t>(path.size()));
  out += path;
  put_u64(out, data.size());
  out += data;
}

struct Header {
  std::uint64_t compressed_size;
  std::uint64_t tree_size;
  const std::byte* sha256;
  std::span<const std::byte> stream;
};

std::expected<Header, std::string> read_header(std::span<const std::byte> payload) {
  if (payload.size() < kPayloadHeaderSize || std::memcmp(payload.data(), kMagic, sizeof kMagic) != 0)
    return std::unexpected(std::string("the installer carries no install tree"));
  Header h{get_u64(payload.data() + 8), get_u64(payload.data() + 16), payload.data() + 24, {}};
  if (h.compressed_size != payload.size() - kPayloadHeaderSize)
    return std::unexpected(std::string("the installer is cut short or damaged"));
  h.stream = payload.subspan(kPayloadHeaderSize);
  return h;
}

// A path from the stream is used only when it stays inside the target:
// relative, no empty, "." or ".." parts.
bool is_safe_relative(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return path.find('\0') == std::string_view::npos;
}

// Pulls the tree stream out of the decompressor in pieces.
class TreeReader {
 public:
  explicit TreeReader(std::span<const std::byte> stream)
      : stream_(ZSTD_createDStream(), ZSTD_freeDStream), buffer_(1 << 20) {
    input_ = {stream.data(), stream.size(), 0};
  }

  // The next `n` bytes, handed to `sink` in pieces as they come.
  template <typename Sink>
  std::expected<void, std::string> pull(std::uint64_t n, Sink&& sink) {
    while (n > 0) {
      if (pos_ == end_) {
        if (auto filled = fill(); !filled) return filled;
      }
      std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - pos_));
      if (auto ok = sink(buffer_.data() + pos_, take); !ok) return ok;
      pos_ += take;
      n -= take;
    }
    return {};
  }

  std::expected<void, std::string> read(void* out, std::size_t n) {
    auto* dest = static_cast<char*>(out);
    return pull(n, [&dest](const char* p, std::size_t k) -> std::expected<void, std::string> {
      std::memcpy(dest, p, k);
      dest += k;
      return {};
    });
  }

 private:
  std::expected<void, std::string> fill() {
    if (!stream_) return std::unexpected(std::string("out of memory"));
    if (input_.pos == input_.size) return std::unexpected(std::string("the install tree ends too early"));
    ZSTD_outBuffer out{buffer_.data(), buffer_.size(), 0};
    while (out.pos == 0 && input_.pos < input_.size) {
      std::size_t r = ZSTD_decompressStream(stream_.get(), &out, &input_);
      if (ZSTD_isError(r)) return std::unexpected(std::string("the install tree is damaged: ") + ZSTD_getErrorName(r));
    }
    if (out.pos == 0) return std::unexpected(std::string("the install tree ends too early"));
    pos_ = 0;
    end_ = out.pos;
    return {};
  }

  std::unique_ptr<ZSTD_DStream, std::size_t (*)(ZSTD_DStream*)> stream_;
  ZSTD_inBuffer input_{};
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
};

std::expected<void, std::string> unpack_file(TreeReader& reader, const fs::path& target, std::uint32_t mode,
                                             std::uint64_t size) {
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode & 07777));
  if (!fd) return std::unexpected(path_error(target, errno));
  auto copied = reader.pull(size, [&](const char* p, std::size_t k) -> std::expected<void, std::string> {
    if (auto ok = write_all(fd.get(), p, k); !ok) return std::unexpected(path_error(target, ok.error()));
    return {};
  });
  if (!copied) return copied;
  if (::fchmod(fd.get(), mode & 07777) != 0) return std::unexpected(path_error(target, errno));
  return {};
}

}  // namespace

std::expected<std::string, std::string> pack_tree(const fs::path& root, int level) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  if (error) return std::unexpected(path_error(root, error.value()));
  std::sort(entries.begin(), entries.end());

  std::string tree;
  for (const fs::path& entry : entries) {
    const std::string relative = entry.lexically_relative(root).generic_string();
    struct stat st{};
    if (::lstat(entry.c_str(), &st) != 0) return std::unexpected(path_error(entry, errno));
    const std::uint32_t mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      put_record(tree, Kind::Folder, mode, relative, {});
    } else if (S_ISLNK(st.st_mode)) {
      put_record(tree, Kind::Link, mode, relative, fs::read_symlink(entry).string());
    } else if (S_ISREG(st.st_mode)) {
      auto contents = read_whole_file(entry);
      if (!contents) return std::unexpected(contents.error());
      put_record(tree, Kind::File, mode, relative, *contents);
    } else {
      return std::unexpected(entry.string() + ": not a folder, file or link");
    }
  }
  tree.push_back(static_cast<char>(Kind::End));

  std::string out(kPayloadHeaderSize + ZSTD_compressBound(tree.size()), '\0');
  std::unique_ptr<ZSTD_CCtx, std::size_t (*)(ZSTD_CCtx*)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);
  std::size_t packed = ZSTD_compress2(cctx.get(), out.data() + kPayloadHeaderSize, out.size() - kPayloadHeaderSize,
                                      tree.data(), tree.size());
  if (ZSTD_isError(packed)) return std::unexpected(std::string("compression failed: ") + ZSTD_getErrorName(packed));
  out.resize(kPayloadHeaderSize + packed);

  std::string header(kMagic, sizeof kMagic);
  put_u64(header, packed);
  put_u64(header, tree.size());
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(out.data() + kPayloadHeaderSize), packed);
  header.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  out.replace(0, kPayloadHeaderSize, header);
  return out;
}

std::expected<void, std::string> verify_payload(std::span<const std::byte> payload) {
  auto header = read_header(payload);
  if (!header) return std::unexpected(header.error());
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(header->stream.data()),
                     header->stream.size());
  if (std::memcmp(digest.data(), header->sha256, digest.size()) != 0)
    return std::unexpected(std::string("the installer is damaged (its checksum does not match)"));
  return {};
}

std::expected<void, std::string> unpack_payload(std::span<const std::byte> payload, const fs::path& into) {
  auto header = read_header(payload);
  if (!header) return std::unexpected(header.error());
  TreeReader reader(header->stream);
  while (true) {
    std::uint8_t kind = 0;
    if (auto ok = reader.read(&kind, 1); !ok) return ok;
    if (static_cast<Kind>(kind) == Kind::End) return {};
    std::array<unsigned char, 8> fields{};
    if (auto ok = reader.read(fields.data(), 8); !ok) return ok;
    const std::uint32_t mode = fields[0] | fields[1] << 8 | fields[2] << 16 | std::uint32_t(fields[3]) << 24;
    const std::uint32_t path_size = fields[4] | fields[5] << 8 | fields[6] << 16 | std::uint32_t(fields[7]) << 24;
    if (path_size > 4096) return std::unexpected(std::string("the install tree is damaged"));
    std::string path(path_size, '\0');
    if (auto ok = reader.read(path.data(), path.size()); !ok) return ok;
    std::array<std::byte, 8> size_bytes{};
    if (auto ok = reader.read(size_bytes.data(), 8); !ok) return ok;
    const std::uint64_t size = get_u64(size_bytes.data());
    if (!is_safe_relative(path)) return std::unexpected("the install tree names a path outside its folder: " + path);
    const fs::path target = into / path;

    switch (static_cast<Kind>(kind)) {
      case Kind::Folder:
        if (::mkdir(target.c_str(), (mode & 07777) | 0700) != 0) return std::unexpected(path_error(target, errno));
        break;
      case Kind::File:
        if (auto ok = unpack_file(reader, target, mode, size); !ok) return ok;
        break;
      case Kind::Link: {
        if (size > 4096) return std::unexpected(std::string("the install tree is damaged"));
        std::string link(size, '\0');
        if (auto ok = reader.read(link.data(), link.size()); !ok) return ok;
        if (!is_safe_relative(link)) return std::unexpected("the install tree links outside its folder: " + path);
        if (::symlink(link.c_str(), target.c_str()) != 0) return std::unexpected(path_error(target, errno));
        break;
      }
      default:
        return std::unexpected(std::string("the install tree is damaged"));
    }
  }
}

}  // namespace tallox::installer
