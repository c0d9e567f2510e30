/*
 * Selects the pair of symbols that bound the requested product's installer bytes and returns the
 * bytes between them as a view without copying, or nullopt when both symbols coincide.
 */
#include "setup/embedded_installers.h"

extern "C" const unsigned char tallox_ostrane_installer[];
extern "C" const unsigned char tallox_ostrane_installer_end[];
extern "C" const unsigned char tallox_velmo_installer[];
extern "C" const unsigned char tallox_velmo_installer_end[];

namespace tallox::setup {

std::optional<std::span<const std::byte>> embedded_installer(Product product) {
  // Every product other than Ostrane gets the Velmo range.
  const unsigned char* begin = product == Product::Ostrane ? tallox_ostrane_installer : tallox_velmo_installer;
  const unsigned char* end = product == Product::Ostrane ? tallox_ostrane_installer_end : tallox_velmo_installer_end;
  if (begin == end) return std::nullopt;
  return std::as_bytes(std::span(begin, end));
}

}  // namespace tallox::setup
