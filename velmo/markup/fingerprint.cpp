#include "velmo/markup/fingerprint.h"

#include <sodium.h>

namespace velmo::markup {

Fingerprint fingerprint_of(std::span<const std::uint8_t> bytes) {
  const std::size_t start = bytes.size() < fingerprint_tail ? 0 : bytes.size() - fingerprint_tail;
  const std::span<const std::uint8_t> tail = bytes.subspan(start);
  Fingerprint f;
  f.length = bytes.size();
  crypto_hash_sha256(f.sha256.data(), tail.data(), tail.size());
  return f;
}

}  // namespace velmo::markup
