/*
 * Runs the name lookup on fixed environments, so the machine's own variables play no part, and
 * checks which variable wins when values are empty, not UTF-8 or missing.
 */
#include "ostrane/shell/user_name.h"

#include <gtest/gtest.h>

#include "velmo/base/shell_test_util.h"

namespace {

TEST(UserName, UsernameThenUserThenNothing) {
  using velmo::testing::fixed_env;
  using ostrane::shell::user_name;
  EXPECT_EQ(user_name(fixed_env({{"USERNAME", "Ada"}, {"USER", "ada"}})), "Ada");
  EXPECT_EQ(user_name(fixed_env({{"USERNAME", ""}, {"USER", "ada"}})), "") << "an empty value counts as set";
  EXPECT_EQ(user_name(fixed_env({{"USER", "ada"}})), "ada");
  EXPECT_EQ(user_name(fixed_env({{"USERNAME", "\xff"}, {"USER", "ada"}})), "ada") << "not UTF-8: not set";
  EXPECT_EQ(user_name(fixed_env({})), "");
}

}  // namespace
