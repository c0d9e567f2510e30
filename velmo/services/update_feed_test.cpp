/*
 * Exercises the version parser, the feed parser and the HTTPS client, from pure text up to real
 * requests. The version and feed tests work on literals alone and need no network. The two fetch
 * tests each start their own HttpsTestServer, so its folder, port and request log are not shared
 * between them. Most feed errors are compared word for word, so a reworded message has to be
 * changed here too.
 */
#include "velmo/services/update_feed.h"

#include <gtest/gtest.h>

#include "velmo/services/update_test_server.h"

namespace velmo::shell {
namespace {

using testing::HttpsTestServer;
using testing::write_file;

TEST(UpdateVersions, SemanticVersionPrecedence) {
  // Each entry must rank below the next one. A plain text comparison would fail at "1.0.0-beta.2"
  // before "1.0.0-beta.11" and at "1.2.0" before "1.10.0", where the numbers decide. "alpha.1"
  // before "alpha.beta" holds because a numeric identifier ranks below one with letters, and
  // "1.0.0" follows its own pre-releases.
  const std::vector<std::string> ascending = {
      "0.9.9",         "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2",  "1.0.0-beta.11", "1.0.0-rc.1",  "1.0.0",            "1.0.1",
      "1.2.0",         "1.10.0",      "2.0.0",
  };
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    const auto lower = parse_version(ascending[i]);
    const auto higher = parse_version(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i];
    EXPECT_EQ(compare_versions(*lower, *higher), std::strong_ordering::less) << ascending[i];
    EXPECT_EQ(compare_versions(*higher, *lower), std::strong_ordering::greater) << ascending[i];
  }
  EXPECT_EQ(compare_versions(*parse_version("v1.2.3+build.7"), *parse_version("1.2.3")), std::strong_ordering::equal);
  // Besides a wrong number of parts, these cover a leading zero, a letter in a number, and empty
  // identifiers after "-", after "+" and between dots.
  for (const char* bad : {"1.2", "1.2.3.4", "01.2.3", "1.2.x", "", "1.2.3-", "1.2.3+", "1..3", "1.2.3-a..b"})
    EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(UpdateFeed, OffersOnlyANewerVersionForThisPlatform) {
  const std::string feed = R"({"version":"1.4.0","notes":"Faster rendering.","pub_date":"2026-03-01T00:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://example.com/velmo-1.4.0.run","signature":"c2ln"},
                 "windows-x86_64":{"url":"https://example.com/velmo.exe","signature":"d2lu"}}})";
  const auto newer = parse_update_feed(feed, "1.3.2", "linux-x86_64");
  ASSERT_TRUE(newer && *newer);
  EXPECT_EQ((*newer)->version, "1.4.0");
  EXPECT_EQ((*newer)->notes, "Faster rendering.");
  EXPECT_EQ((*newer)->url, "https://example.com/velmo-1.4.0.run");
  EXPECT_EQ((*newer)->signature, "c2ln");

  // An equal or older offer is a success holding nothing, not an error. The pre-release 1.5.0-rc.1
  // still outranks 1.4.0, because the minor number decides before the suffix is looked at.
  EXPECT_EQ(parse_update_feed(feed, "1.4.0", "linux-x86_64").value(), std::nullopt);
  EXPECT_EQ(parse_update_feed(feed, "1.5.0-rc.1", "linux-x86_64").value(), std::nullopt);
  // A missing platform is an error, even though the version is newer.
  EXPECT_EQ(parse_update_feed(feed, "1.3.2", "linux-aarch64").error(),
            "the update feed offers nothing for linux-aarch64");
}

TEST(UpdateFeed, NotesAreOptional) {
  // The empty string leaves the member out altogether; the other case brings its own trailing
  // comma so that the joined text stays valid JSON.
  for (const char* notes : {"", R"("notes":null,)"}) {
    const std::string feed = std::string(R"({"version":"2.0.0",)") + notes +
                             R"("platforms":{"linux-x86_64":{"url":"https://e.com/i","signature":"s"}}})";
    const auto release = parse_update_feed(feed, "1.0.0", "linux-x86_64");
    ASSERT_TRUE(release && *release) << feed;
    EXPECT_EQ((*release)->notes, std::nullopt);
  }
}

TEST(UpdateFeed, BrokenFeedsAreNamed) {
  struct Case {
    std::string feed;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"<html>", "the update feed is not a JSON object"},
      {"[]", "the update feed is not a JSON object"},
      {R"({"notes":"x"})", "the update feed has no text `version`"},
      {R"({"version":"soon"})", "the update feed's version soon is not a version"},
      {R"({"version":"2.0.0","notes":3,"platforms":{}})", "the update feed's `notes` is not a text"},
      {R"({"version":"2.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "the update feed has no text `url` for linux-x86_64"},
      {R"({"version":"2.0.0","platforms":{"linux-x86_64":{"url":"https://e.com/i"}}})",
       "the update feed has no text `signature` for linux-x86_64"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_update_feed(c.feed, "1.0.0", "linux-x86_64").error(), c.error) << c.feed;
}

TEST(HttpsGet, OnlyHttpsAddressesAreAsked) {
  EXPECT_EQ(check_https_url("http://127.0.0.1:1/latest.json").error(),
            "the address http://127.0.0.1:1/latest.json is not an HTTPS address");
  EXPECT_TRUE(check_https_url("https://updates.example.com/velmo/updates/latest.json"));
  // Only the start of the message is fixed here; the reason after the colon is left open.
  const auto bad = check_https_url("not a url at all");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("the address not a url at all is not a valid URL: ")) << bad.error();
}

TEST(HttpsGet, FetchesFromAServerWithATrustedCertificate) {
  HttpsTestServer server;
  write_file(server.root() / "latest.json", R"({"version":"1.0.0"})");
  HttpsOptions options;
  // The certificate is self-signed, so it serves as its own authority.
  options.ca_file = server.ca_file();
  const auto found = https_get(server.url("latest.json"), options);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->status, 200);
  EXPECT_EQ(found->body, R"({"version":"1.0.0"})");

  // A 404 counts as a response: only the status tells it from a success.
  const auto missing = https_get(server.url("nothing-here"), options);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  // The body is 19 bytes long, so a limit of 8 must turn the same request into an error.
  options.max_bytes = 8;
  EXPECT_EQ(https_get(server.url("latest.json"), options).error(),
            "the answer from " + server.url("latest.json") + " is larger than 8 bytes");
}

TEST(HttpsGet, RefusesAServerItCannotTrust) {
  HttpsTestServer server;
  write_file(server.root() / "latest.json", "{}");
  // Default options leave the system's certificates in charge, and those do not include one made
  // moments ago.
  const auto result = https_get(server.url("latest.json"), HttpsOptions{});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("certificate"), std::string::npos) << result.error();
  // The handshake fails before a path is sent, so the server has nothing to log.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace velmo::shell
