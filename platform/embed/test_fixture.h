// The files of the table the reader test embeds: written to a folder at build
// time by embed_test_fixture, compressed by embed_files, and compared with the
// same list at test time.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform::embed_test {

inline std::vector<std::pair<std::string, std::string>> fixture_files() {
  std::string all_bytes;
  for (int round = 0; round < 4; ++round)
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>((b * 7 + round) & 0xff);
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + " of a long script;\n";
  return {
      {"/index.html", "<!doctype html>\n<html lang=\"en\"><body><div id=\"root\"></div></body></html>\n"},
      {"/assets/index-AbC123.js", big},
      {"/assets/bytes.bin", all_bytes},
      {"/assets/empty.txt", ""},
      {"/brand/deep/odd \"name\"?\\.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
  };
}

}  // namespace platform::embed_test
