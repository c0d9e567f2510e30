/*
 * Checks the choice of folder and the test suffix against fixed environments, so the results do
 * not depend on the machine's own HOME.
 */
#include "velmo/services/app_folder.h"

#include <gtest/gtest.h>

#include "velmo/base/shell_test_util.h"

namespace velmo::shell {
namespace {

using testing::fixed_env;

TEST(AppFolder, FollowsTheBaseDirectoryRules) {
  const std::string id = "com.quennid.velmo";
  EXPECT_EQ(app_folder(id, fixed_env({{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}})).value(),
            "/cfg/com.quennid.velmo");
  // A relative value is skipped, not resolved against the current folder.
  EXPECT_EQ(app_folder(id, fixed_env({{"XDG_CONFIG_HOME", "rel/cfg"}, {"HOME", "/home/u"}})).value(),
            "/home/u/.config/com.quennid.velmo");
  // Set but empty behaves like unset, since an empty path is not absolute.
  EXPECT_EQ(app_folder(id, fixed_env({{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}})).value(),
            "/home/u/.config/com.quennid.velmo");
  EXPECT_EQ(app_folder(id + ".test", fixed_env({{"HOME", "/home/u"}})).value(),
            "/home/u/.config/com.quennid.velmo.test");
}

TEST(AppFolder, TestIdentifiers) {
  EXPECT_TRUE(is_test_identifier("com.quennid.velmo.test"));
  // The suffix alone is enough: five bytes is the shortest accepted identifier.
  EXPECT_TRUE(is_test_identifier(".test"));
  EXPECT_FALSE(is_test_identifier("test"));
  EXPECT_FALSE(is_test_identifier("com.quennid.velmo"));
  // The match is exact: case counts, and so does a trailing space.
  EXPECT_FALSE(is_test_identifier("com.quennid.velmo.TEST"));
  EXPECT_FALSE(is_test_identifier("com.quennid.velmo.test "));
}

}  // namespace
}  // namespace velmo::shell
