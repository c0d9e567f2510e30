/*
 * Builds a small real directory tree with files and symlinks, then asks asset_in_scope about paths
 * in it. Two files under the one root come back as paths; what lies outside, leads outside through
 * a link, is oddly spelled or does not exist gives nullopt.
 */
#include "shell/asset_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using platform::detail::asset_in_scope;

struct Scratch {
  fs::path root;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "asset-scope-XXXXXX").string();
    // mkdtemp fills in the six X in place, so it needs a writable buffer, and returns that name.
    root = ::mkdtemp(pattern.data());
  }
  ~Scratch() { fs::remove_all(root); }
  void write(const fs::path& relative) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << "x";
  }
};

TEST(AssetScope, OnlyRegularFilesInsideTheRootsOnceLinksAreResolved) {
  Scratch s;
  s.write("fonts/fonts.json");
  s.write("fonts/deep/er/Face.ttf");
  s.write("secret.txt");
  // Shares the text prefix "fonts" with the root, so comparing bare strings would let it in.
  s.write("fonts-other/x.ttf");
  fs::create_symlink(s.root / "secret.txt", s.root / "fonts/out.ttf");
  fs::create_directory_symlink(s.root, s.root / "fonts/up");
  const std::vector<std::string> roots = {(s.root / "fonts").string()};

  EXPECT_EQ(asset_in_scope((s.root / "fonts/fonts.json").string(), roots), s.root / "fonts/fonts.json");
  EXPECT_EQ(asset_in_scope((s.root / "fonts/deep/er/Face.ttf").string(), roots), s.root / "fonts/deep/er/Face.ttf");
  // "./fonts.json" names a real file in the root and is refused for its spelling alone. The last
  // entry needs an explicit length of 2 to keep its NUL byte.
  for (const std::string& refused : {
           (s.root / "fonts/../secret.txt").string(), (s.root / "fonts/./fonts.json").string(),
           (s.root / "secret.txt").string(), (s.root / "fonts-other/x.ttf").string(),
           (s.root / "fonts/out.ttf").string(), (s.root / "fonts/up/secret.txt").string(), (s.root / "fonts").string(),
           (s.root / "fonts/none.ttf").string(), std::string("fonts/fonts.json"), std::string(),
           (s.root / "fonts/fonts.json").string() + std::string("\0x", 2)})
    EXPECT_EQ(asset_in_scope(refused, roots), std::nullopt) << refused;
  EXPECT_EQ(asset_in_scope((s.root / "fonts/fonts.json").string(), {}), std::nullopt);
}

}  // namespace
