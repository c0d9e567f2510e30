/*
 * Hands out the licence and version texts linked into the program as views. Each runs from a start
 * symbol up to its end symbol, so nothing is copied and no closing zero is needed.
 */
#include "setup/embedded_data.h"

extern "C" const char tallox_licence_ostrane[];
extern "C" const char tallox_licence_ostrane_end[];
extern "C" const char tallox_licence_velmo[];
extern "C" const char tallox_licence_velmo_end[];
extern "C" const char tallox_versions[];
extern "C" const char tallox_versions_end[];

namespace tallox::setup {

std::string_view embedded_licence(Product product) {
  if (product == Product::Ostrane) return {tallox_licence_ostrane, tallox_licence_ostrane_end};
  return {tallox_licence_velmo, tallox_licence_velmo_end};
}

std::string_view embedded_versions_text() { return {tallox_versions, tallox_versions_end}; }

}  // namespace tallox::setup
