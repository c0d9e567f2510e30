/*
 * Checks the names the editor's store takes, then stores, reads, copies, damages and deletes items
 * in temporary folders. The second test runs in order: the later steps reuse the file that the
 * first `secure_set` wrote.
 */
#include "ostrane/shell/secure_names.h"

#include <gtest/gtest.h>

#include "velmo/base/shell_test_util.h"

namespace {

using ostrane::shell::editor_secure_rules;
using velmo::testing::TempDir;
namespace fs = std::filesystem;

TEST(SecureNames, AsciiLettersDigitsHyphensAndUnderscores) {
  using namespace std::string_literals;
  for (std::string name : {"profile", "signatures", "Profile", "a-b_C9", "_", "x"})
    EXPECT_TRUE(ostrane::shell::is_secret_name(name)) << name;
  // The `s` suffix keeps the NUL inside "a\0b"; a plain literal would shrink to "a", which is a
  // valid name.
  for (std::string name : {""s, "a b"s, "a.b"s, "a/b"s, "a\\b"s, "caf\xC3\xA9"s, "a\0b"s, ".."s, "x.bin"s})
    EXPECT_FALSE(ostrane::shell::is_secret_name(name)) << name;
}

TEST(SecureNames, ItemsOpenOnlyUnderTheEditorsRules) {
  TempDir dir;
  const auto& rules = editor_secure_rules();
  ASSERT_TRUE(velmo::shell::secure_set(dir.path(), "form-profile_2", std::string("Ada"), rules));
  EXPECT_EQ(velmo::shell::secure_get(dir.path(), "form-profile_2", rules).value(), "Ada");
  EXPECT_EQ(velmo::shell::secure_get(dir.path(), "a.b", rules).error(), "bad secret name");

  // The drawing app's store under the same key sees another app's item.
  fs::copy_file(dir / "secure/form-profile_2.bin", dir / "secure/profile.bin");
  // Called without `rules`, so the copied item is read under the store's default ones and must not
  // open, though its bytes are unchanged.
  EXPECT_EQ(velmo::shell::secure_get(dir.path(), "profile").error(),
            "this data belongs to another user account or computer");

  // Damaged bytes fail authentication and are left as they are.
  velmo::testing::write_file(dir / "secure/form-profile_2.bin", std::string(64, 'x'));
  EXPECT_EQ(velmo::shell::secure_get(dir.path(), "form-profile_2", rules).error(),
            "this data belongs to another user account or computer");
  // A failed read must not delete or rewrite the item.
  EXPECT_EQ(velmo::testing::read_file(dir / "secure/form-profile_2.bin"), std::string(64, 'x'));

  // Deleting an item that is not there creates nothing.
  TempDir empty;
  // `std::nullopt` as the value asks for deletion.
  ASSERT_TRUE(velmo::shell::secure_set(empty.path(), "gone", std::nullopt, rules));
  EXPECT_FALSE(fs::exists(empty / "secure"));
}

}  // namespace
