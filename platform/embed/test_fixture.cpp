// Writes the reader test's fixture files into the folder given as argument.
#include <filesystem>
#include <fstream>

#include "test_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::filesystem::path root = argv[1];
  std::filesystem::remove_all(root);
  for (const auto& [key, bytes] : platform::embed_test::fixture_files()) {
    std::filesystem::path path = root / key.substr(1);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  return 0;
}
