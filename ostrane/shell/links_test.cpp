/*
 * Checks which links and addresses are let through, and the desktop entry lookup in temporary
 * folders. The opening functions are called only with input they refuse or without an installed
 * entry, so the tests start no outside program.
 */
#include "ostrane/shell/links.h"

#include <gtest/gtest.h>

#include "velmo/base/shell_test_util.h"

namespace {

using namespace ostrane::shell;
using velmo::testing::TempDir;

TEST(Links, WebAndMailLinksInAnyLetterCase) {
  using namespace std::string_literals;
  for (std::string link : {"https://example.com/a b", "HTTPS://Example.com", "http://x", "MailTo:ada@example.com"})
    EXPECT_TRUE(is_web_or_mail_link(link)) << link;
  for (std::string link : {"ftp://example.com"s, "javascript:alert(1)"s, "file:///etc/passwd"s, ""s, "https:/x"s,
                           " https://x"s, "https://a\0b"s, "mailto"s, "M\xC4\xB0LTO:x"s})
    EXPECT_FALSE(is_web_or_mail_link(link)) << link;
  EXPECT_EQ(open_link("ftp://example.com").error(), "only web and email links can be opened");
}

TEST(Links, SiteAddressesMatchByteForByte) {
  const std::string site = "https://quennid.com/ostrane/";
  EXPECT_TRUE(is_site_address(site, site));
  EXPECT_TRUE(is_site_address(site + "help/x?y", site));
  for (std::string url : {"HTTPS://QUENNID.COM/OSTRANE/", "http://quennid.com/ostrane/", "https://quennid.com/ostran",
                          "https://quennid.com.evil/ostrane/", ""})
    EXPECT_FALSE(is_site_address(url, site)) << url;
  EXPECT_EQ(open_url("https://example.com/", site).error(), "not allowed");
}

TEST(Links, TheDesktopEntryIsLookedForInTheDataFolders) {
  TempDir home, system;
  std::filesystem::create_directories(system / "applications");
  // The "share" folder is never created and "relative" is not absolute, so the lookup must get
  // past both to reach the last folder.
  auto env = velmo::testing::fixed_env({{"XDG_DATA_HOME", (home / "share").string()},
                                        {"XDG_DATA_DIRS", "relative:" + system.path().string()}});
  EXPECT_EQ(installed_desktop_entry("com.quennid.ostrane", env), std::nullopt);
  EXPECT_EQ(open_default_apps("com.quennid.ostrane", env).error(),
            "Ostrane is not installed as a desktop application here, so your system settings cannot make it the app "
            "for PDF files.");
  // The same environment now finds the entry, as the folders are searched afresh on each call;
  // only the file's presence counts, not its text.
  velmo::testing::write_file(system / "applications/com.quennid.ostrane.desktop", "[Desktop Entry]\n");
  EXPECT_EQ(installed_desktop_entry("com.quennid.ostrane", env), "com.quennid.ostrane.desktop");
}

}  // namespace
