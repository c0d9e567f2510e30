// The setup's command line, case by case as administrators type it.
#include <gtest/gtest.h>

#include <vector>

#include "setup/silent_install.h"
#include "setup/switches.h"

namespace tallox::setup {
namespace {

using P = Product;

// Each row goes through parse_setup_args and then silent_products, so the expected list is what a
// silent run would install, even in rows without /S. The rows pin that the clean-up switch counts
// only in first place and in lower case, that the last valid product or folder wins, and that an
// empty or unknown value changes nothing: velmo-setup with /product=bogus stays on Velmo alone.
TEST(SetupSwitches, ReadTheCommandLineAsAdministratorsTypeIt) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    bool cleanup, silent;
    std::vector<Product> silent_list;  // what silent mode would install
    std::optional<std::string> testdir;
  } cases[] = {
      {"tallox_setup", {"/cleanup"}, true, false, {P::Ostrane, P::Velmo}, {}},
      {"tallox_setup", {"/S", "/cleanup"}, false, true, {P::Ostrane, P::Velmo}, {}},
      {"tallox_setup", {"/CLEANUP"}, false, false, {P::Ostrane, P::Velmo}, {}},
      {"setup", {"/S"}, false, true, {P::Ostrane, P::Velmo}, {}},
      {"setup", {"/s"}, false, true, {P::Ostrane, P::Velmo}, {}},
      {"setup", {"/silent"}, false, false, {P::Ostrane, P::Velmo}, {}},
      {"setup", {"/S", "/product=velmo"}, false, true, {P::Velmo}, {}},
      {"setup", {"/S", "/product=velmo", "/product=all"}, false, true, {P::Ostrane, P::Velmo}, {}},
      {"setup", {"/S", "/product=all", "/product=velmo"}, false, true, {P::Velmo}, {}},
      {"OSTRANE-SETUP", {"/S"}, false, true, {P::Ostrane}, {}},
      {"ostrane-setup", {"/S", "/PRODUCT=VELMO"}, false, true, {P::Velmo}, {}},
      {"get-velmo", {"/S"}, false, true, {P::Velmo}, {}},
      {"ostrane-velmo", {"/S"}, false, true, {P::Ostrane}, {}},
      {"", {"/S"}, false, true, {P::Ostrane, P::Velmo}, {}},
      {"setup", {"/S", "/product= velmo "}, false, true, {P::Velmo}, {}},
      {"setup", {"/S", "/product=\u00a0velmo\u3000"}, false, true, {P::Velmo}, {}},
      {"velmo-setup", {"/S", "/product=all "}, false, true, {P::Velmo}, {}},
      {"velmo-setup", {"/S", "/product="}, false, true, {P::Velmo}, {}},
      {"velmo-setup", {"/S", "/product=bogus"}, false, true, {P::Velmo}, {}},
      {"setup", {"/TESTDIR=/srv/My Apps"}, false, false, {P::Ostrane, P::Velmo}, "/srv/My Apps"},
      {"setup", {"/testdir=/a", "/testdir="}, false, false, {P::Ostrane, P::Velmo}, "/a"},
      {"setup", {"/testdir=/a", "/testdir=/B c"}, false, false, {P::Ostrane, P::Velmo}, "/B c"},
      {"setup", {"/testdir= "}, false, false, {P::Ostrane, P::Velmo}, " "},
      {"setup", {"unknown", "/x"}, false, false, {P::Ostrane, P::Velmo}, {}},
  };
  for (const auto& c : cases) {
    SetupOptions got = parse_setup_args(c.program, c.args);
    // Names just the program and its first argument, so rows that differ later, such as the setup
    // rows starting with /S, share a label and are told apart by the printed values.
    std::string where = std::string(c.program) + " " + (c.args.empty() ? "" : c.args.front());
    EXPECT_EQ(got.cleanup, c.cleanup) << where;
    // The parser returned before reading anything else, so the other fields hold their defaults
    // and this row's remaining columns are not compared.
    if (c.cleanup) continue;
    EXPECT_EQ(got.silent, c.silent) << where;
    EXPECT_EQ(silent_products(got), c.silent_list) << where;
    EXPECT_EQ(got.testdir, c.testdir) << where;
  }
  // The window preselects by name and by /product= alone.
  EXPECT_EQ(parse_setup_args("ostrane-setup", {}).preselect, P::Ostrane);
  // The value all widens the silent list but leaves preselect untouched: the default Velmo here,
  // and Ostrane from the program name in the next check.
  EXPECT_EQ(parse_setup_args("setup", {"/product=all"}).preselect, P::Velmo);
  EXPECT_EQ(parse_setup_args("ostrane-setup", {"/product=all"}).preselect, P::Ostrane);
}

TEST(SetupSwitches, ProductIdsIgnoreCaseAndSpaceOnly) {
  EXPECT_EQ(parse_product(" VELMO "), P::Velmo);
  EXPECT_EQ(parse_product("\tOstrane\n"), P::Ostrane);
  // A word of the switch parser, which handles it before asking for a product id.
  EXPECT_EQ(parse_product("all"), std::nullopt);
  EXPECT_EQ(parse_product(""), std::nullopt);
  EXPECT_EQ(parse_product("vel mo"), std::nullopt);
  // A lone UTF-8 lead byte is not trimmed as if it were space.
  EXPECT_EQ(parse_product("velmo\xc2"), std::nullopt);
}

TEST(SilentInstall, StopsAtTheFirstFailure) {
  std::vector<Product> tried;
  auto failing_first = [&](Product p, const std::optional<std::string>&) -> std::expected<std::filesystem::path, std::string> {
    tried.push_back(p);
    if (p == P::Ostrane) return std::unexpected(std::string("The Ostrane installer stopped with code 1."));
    return std::filesystem::path("/x");
  };
  // Ostrane comes first in kAllProducts, so its failure must leave Velmo untried.
  EXPECT_FALSE(install_all(kAllProducts, std::nullopt, failing_first));
  EXPECT_EQ(tried, std::vector<Product>{P::Ostrane});

  tried.clear();
  std::optional<std::string> seen;
  auto fine = [&](Product p, const std::optional<std::string>& testdir) -> std::expected<std::filesystem::path, std::string> {
    tried.push_back(p);
    // Overwritten on each call, so the last check sees the folder handed over with the final
    // product, Velmo.
    seen = testdir;
    return std::filesystem::path("/x");
  };
  EXPECT_TRUE(install_all(kAllProducts, "/srv/t", fine));
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(tried, (std::vector<Product>{P::Ostrane, P::Velmo}));
  EXPECT_EQ(seen, "/srv/t");
}

}  // namespace
}  // namespace tallox::setup
