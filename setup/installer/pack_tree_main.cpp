// Build tool: packs an install tree into an installer payload.
//   pack_tree <tree folder> <zstd level> <output file>
#include <cstdio>
#include <cstdlib>

#include "setup/installer/fs_util.h"
#include "setup/installer/payload.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pack_tree <tree folder> <zstd level> <output file>\n");
    return 1;
  }
  auto packed = tallox::installer::pack_tree(argv[1], std::atoi(argv[2]));
  if (!packed) {
    std::fprintf(stderr, "pack_tree: %s\n", packed.error().c_str());
    return 1;
  }
  if (auto ok = tallox::installer::replace_file(argv[3], *packed); !ok) {
    std::fprintf(stderr, "pack_tree: %s\n", ok.error().c_str());
    return 1;
  }
  return 0;
}
