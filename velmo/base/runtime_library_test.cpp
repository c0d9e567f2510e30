/*
 * Binds real functions of the C library, then asks for a function and for a library that do not
 * exist, checking the error text of each failure.
 */
#include "velmo/base/runtime_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velmo::base {
namespace {

struct LibcApi {
  decltype(&::strlen) length = nullptr;
  decltype(&::strcmp) compare = nullptr;
};

TEST(RuntimeLibrary, BindsATableOrSaysWhatIsMissing) {
  using std::pair;
  auto bound = bind_functions<LibcApi>("libc.so.6", pair{"strlen", &LibcApi::length}, pair{"strcmp", &LibcApi::compare});
  ASSERT_TRUE(bound) << bound.error();
  EXPECT_EQ(bound->length("drawing"), 7u);
  EXPECT_EQ(bound->compare("a", "a"), 0);

  // strlen is found first, so the error must name the slot that failed and not merely the first.
  auto lacking = bind_functions<LibcApi>("libc.so.6", pair{"strlen", &LibcApi::length},
                                         pair{"no_such_function_here", &LibcApi::compare});
  ASSERT_FALSE(lacking);
  EXPECT_EQ(lacking.error(), "libc.so.6: the library has no function no_such_function_here");

  // The loader words this message, so only the file name in it is checked.
  auto absent = RuntimeLibrary::open("libno-such-library.so.9");
  ASSERT_FALSE(absent);
  EXPECT_NE(absent.error().find("libno-such-library.so.9"), std::string::npos) << absent.error();
}

}  // namespace
}  // namespace velmo::base
