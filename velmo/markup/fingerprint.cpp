/*
 * Computes a fingerprint from a length and a SHA-256 of at most the last fingerprint_tail bytes,
 * for bytes in memory or for an open file. The file versions read just that tail and hand it to
 * fingerprint_of, so equal content gives equal fingerprints either way.
 */
#include "velmo/markup/fingerprint.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "velmo/base/read_at.h"
#include "velmo/base/system_error.h"

namespace velmo::markup {

Fingerprint fingerprint_of(std::span<const std::uint8_t> bytes) {
  // The size test keeps the unsigned subtraction from wrapping; 70,000 bytes start at 4,464.
  const std::size_t start = bytes.size() < fingerprint_tail ? 0 : bytes.size() - fingerprint_tail;
  const std::span<const std::uint8_t> tail = bytes.subspan(start);
  Fingerprint f;
  f.length = bytes.size();
  crypto_hash_sha256(f.sha256.data(), tail.data(), tail.size());
  return f;
}

std::expected<Fingerprint, std::string> fingerprint_of_file(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(files::system_error_text(errno));
  return fingerprint_of_file_prefix(fd, static_cast<std::uint64_t>(info.st_size));
}

std::expected<Fingerprint, std::string> fingerprint_of_file_prefix(int fd, std::uint64_t length) {
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(std::min<std::uint64_t>(length, fingerprint_tail)));
  if (auto read = files::read_at(fd, tail.data(), tail.size(), length - tail.size()); !read)
    return std::unexpected(read.error());
  Fingerprint f = fingerprint_of(tail);
  // fingerprint_of saw just the tail and set its size, so the full length replaces it.
  f.length = length;
  return f;
}

}  // namespace velmo::markup
