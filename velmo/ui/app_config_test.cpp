/*
 * Pins down the compiled-in configuration: the exact policy text, the version grammar, the
 * identifiers, the web view arguments, the update key and what the served page carries. Most cases
 * build a context and look at its fields; the policy and version cases call their functions
 * directly. Changing one of these constants on purpose means changing the expected value here too.
 */
#include "velmo/ui/app_config.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "velmo/ui/semver.h"

namespace {

using velmo::ui::content_security_policy;
using velmo::ui::generated_context;

TEST(ContentSecurityPolicy, DirectivesInOrderWithHashesAndChannel) {
  const std::vector<std::string> hashes = {"'sha256-AAA='", "'sha256-BBB='", "'sha256-CCC='"};
  EXPECT_EQ(content_security_policy(hashes, "http://127.0.0.1:4321"),
            "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
            "script-src 'self' 'sha256-AAA=' 'sha256-BBB=' 'sha256-CCC='; font-src 'self' data:; "
            "connect-src ipc: http://127.0.0.1:4321; worker-src 'self' blob:");
  // With no hashes and no channel, script-src keeps only 'self' and connect-src only ipc:, with no
  // stray spaces left behind.
  EXPECT_EQ(content_security_policy({}, ""),
            "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
            "script-src 'self'; font-src 'self' data:; connect-src ipc:; worker-src 'self' blob:");
}

// Leading zeros are refused in the three numbers and in numeric pre-release parts (1.2.3-01), but
// allowed in build metadata (1.0.0+001).
TEST(SemanticVersion, Grammar) {
  for (const char* good : {"0.2.1", "0.0.0", "10.20.30", "1.0.0-rc.1", "1.0.0-0.3.7", "1.0.0-x-y.7.z.92",
                           "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "1.0.0+001"})
    EXPECT_TRUE(velmo::ui::is_semantic_version(good)) << good;
  for (const char* bad : {"", "0.2", "0.2.1.0", "01.2.3", "0.02.1", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b",
                          "v1.2.3", "1.2.3 ", " 1.2.3", "1..3", "1.2.x", "1.2.3-a_b"})
    EXPECT_FALSE(velmo::ui::is_semantic_version(bad)) << bad;
}

TEST(GeneratedContext, IdentifierComesFromTheProgram) {
  for (auto id : {velmo::ui::kReleaseIdentifier, velmo::ui::kTestIdentifier}) {
    auto ctx = generated_context(id);
    ASSERT_TRUE(ctx.has_value()) << ctx.error();
    EXPECT_EQ(ctx->app.identifier, id);
  }
}

TEST(GeneratedContext, WebViewArgumentsAreTheFixedText) {
  auto ctx = generated_context(velmo::ui::kTestIdentifier);
  ASSERT_TRUE(ctx.has_value());
  // The length together with both ends catches most accidental edits without repeating the whole
  // text.
  EXPECT_EQ(ctx->webview_args.size(), 506u);
  EXPECT_TRUE(ctx->webview_args.starts_with("--disable-features=msWebOOUI,"));
  EXPECT_TRUE(ctx->webview_args.ends_with(" --metrics-recording-only --renderer-process-limit=1"));
}

// The key must be a usable minisign public key: Base64 of the two-line file
// whose comment names the same key id as the key line carries.
TEST(GeneratedContext, UpdateKeyIsAMinisignPublicKey) {
  // sodium_init gives 0 the first time and 1 when the library is already set up; only a negative
  // result is a failure.
  ASSERT_GE(sodium_init(), 0);
  auto ctx = generated_context(velmo::ui::kTestIdentifier);
  ASSERT_TRUE(ctx.has_value());
  const std::string& b64 = ctx->updates.pubkey;
  ASSERT_EQ(b64.size(), 152u);
  // Base64 decodes to fewer bytes than it has characters (152 give at most 114), so this size is
  // enough. The resize below cuts the string to the decoded length.
  std::string file(b64.size(), '\0');
  size_t len = 0;
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), b64.data(), b64.size(),
                              nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  file.resize(len);
  const std::string prefix = "untrusted comment: minisign public key ";
  ASSERT_TRUE(file.starts_with(prefix)) << file;
  auto newline = file.find('\n');
  // The key id is what stands between the fixed prefix and the end of the first line.
  std::string key_id = file.substr(prefix.size(), newline - prefix.size());
  std::string key_line = file.substr(newline + 1);
  ASSERT_TRUE(key_line.ends_with("\n"));
  // The newline has to go: the decoder is given no characters to ignore and would fail on it.
  key_line.pop_back();
  unsigned char key[64];
  ASSERT_EQ(sodium_base642bin(key, sizeof key, key_line.data(), key_line.size(), nullptr, &len, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  ASSERT_EQ(len, 42u);  // "Ed", 8-byte key id, 32-byte Ed25519 key
  EXPECT_EQ(key[0], 'E');
  EXPECT_EQ(key[1], 'd');
  char id_text[17];
  // The id is stored with its lowest byte first, while the comment shows it as a number, so bytes
  // 9 down to 2 are printed. 16 hex digits and the terminating zero fill the 17 characters.
  std::snprintf(id_text, sizeof id_text, "%02X%02X%02X%02X%02X%02X%02X%02X", key[9], key[8], key[7], key[6], key[5],
                key[4], key[3], key[2]);
  EXPECT_EQ(key_id, id_text);
  EXPECT_TRUE(ctx->updates.endpoint.starts_with("https://"));
  EXPECT_TRUE(ctx->updates.endpoint.ends_with("/velmo/updates/latest.json"));
}

TEST(GeneratedContext, PolicyOnTheServedPageCarriesTheShellHashes) {
  auto ctx = generated_context(velmo::ui::kTestIdentifier);
  ASSERT_TRUE(ctx.has_value());
  // The channel origin is passed with the request, so the policy is compared with one built for
  // that same origin.
  platform::ServedFile page = ctx->app.resolve_asset("/", "http://127.0.0.1:9");
  ASSERT_TRUE(page.csp.has_value());
  EXPECT_EQ(*page.csp, content_security_policy(platform::startup_script_hashes(), "http://127.0.0.1:9"));
  EXPECT_EQ(platform::startup_script_hashes().size(), 3u);
  // Compares the full refusal text, so a change of wording fails here as well as a change of the
  // grants.
  EXPECT_EQ(ctx->app.check_permission("plugin:window|maximize", "main", true),
            "Command plugin:window|maximize not allowed by ACL");
}

}  // namespace
