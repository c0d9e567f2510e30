/*
 * Checks key parsing, package verification and the version field, with MinisignSigner making the
 * keys and signature files during the run. Most cases go through verify_update_package, as texts
 * from the feed and the configuration would. Failures are told apart by their exact message, which
 * shows which step refused the input, so the order of the checks in verify_minisign matters here
 * as well.
 */
#include "velmo/services/update_signature.h"

#include <gtest/gtest.h>

#include "velmo/services/update_test_signing.h"

namespace velmo::shell {
namespace {

using testing::base64;
using testing::MinisignSigner;

// The span only views the text, which must outlive it. A temporary such as `kPackage + " "` lasts
// until the end of the full expression, long enough for one call.
std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

const std::string kPackage = "#!/bin/sh\necho velmo installer 1.4.0\n";
const std::string kComment = "timestamp:1767225600\tfile:velmo-setup-1.4.0\tversion:1.4.0";

TEST(UpdateSignature, TheConfigurationsKeyFormIsBase64OfTheKeyFile) {
  MinisignSigner signer;
  // A comment line of 56 characters, newline included, and 56 characters for the 42-byte key make
  // at least 112 bytes. Base64 rounds that up to 38 groups of four, 152 characters.
  EXPECT_EQ(signer.public_key_base64().size(), 152u);
  const auto from_base64 = parse_minisign_public_key(signer.public_key_base64());
  const auto from_file = parse_minisign_public_key(signer.public_key_file());
  const auto from_line = parse_minisign_public_key(signer.public_key_file().substr(56));
  ASSERT_TRUE(from_base64 && from_file && from_line);
  EXPECT_EQ(from_base64->key, from_file->key);
  EXPECT_EQ(from_line->key, from_file->key);
  EXPECT_EQ(from_base64->key_id, from_file->key_id);
}

TEST(UpdateSignature, GoodSignaturesPass) {
  MinisignSigner signer;
  // Covers both algorithm marks, "ED" over the hash and "Ed" over the data itself.
  for (bool prehashed : {true, false}) {
    const std::string signature = signer.signature_file(kPackage, kComment, prehashed);
    EXPECT_TRUE(verify_update_package(signer.public_key_base64(), base64(signature), bytes_of(kPackage), "1.4.0"))
        << prehashed;
    // Takes the plain texts in place of Base64, and skips the version check.
    EXPECT_TRUE(verify_update_package(signer.public_key_file(), signature, bytes_of(kPackage), std::nullopt));
  }
}

TEST(UpdateSignature, TamperingIsCaught) {
  MinisignSigner signer;
  MinisignSigner stranger;
  const std::string key = signer.public_key_base64();
  const std::string signature = base64(signer.signature_file(kPackage, kComment));
  const auto verify = [&](std::string_view public_key, std::string_view sig, std::string_view data,
                          std::optional<std::string_view> version) {
    const auto result = verify_update_package(public_key, sig, bytes_of(data), version);
    return result ? std::string("ok") : result.error();
  };

  EXPECT_EQ(verify(key, signature, kPackage + " ", "1.4.0"), "the update signature does not match the package");
  EXPECT_EQ(verify(stranger.public_key_base64(), signature, kPackage, "1.4.0"),
            "the update signature was made with another key");
  EXPECT_EQ(verify(key, base64(stranger.signature_file(kPackage, kComment)), kPackage, "1.4.0"),
            "the update signature was made with another key");
  // Both signatures fit here; only the version asked for differs.
  EXPECT_EQ(verify(key, signature, kPackage, "1.5.0"), "the update signature is not for version 1.5.0");

  // A trusted comment edited after signing: the global signature no longer fits.
  std::string edited = signer.signature_file(kPackage, "version:1.3.0");
  // 13 is the length of "version:1.3.0". The package signature still fits, so the failure must
  // come from the global one.
  edited.replace(edited.find("version:1.3.0"), 13, "version:1.5.0");
  EXPECT_EQ(verify(key, edited, kPackage, "1.5.0"),
            "the trusted comment of the update signature is not the signed one");

  EXPECT_EQ(verify(key, "not a signature", kPackage, "1.4.0"), "the update signature is not a minisign signature");
  // The prefix is right, but there are two lines where four are needed.
  EXPECT_EQ(verify(key, base64("untrusted comment: x\nAAAA\n"), kPackage, "1.4.0"),
            "the update signature is not a minisign signature");
  // "-" is not in the standard Base64 alphabet, so decoding stops there.
  EXPECT_EQ(verify("RWQ-not-a-key", signature, kPackage, "1.4.0"),
            "the update public key is not a minisign public key");
}

TEST(UpdateSignature, TrustedCommentMustNameTheVersionAsAField) {
  EXPECT_TRUE(trusted_comment_names_version("timestamp:1\tfile:x\tversion:1.4.0", "1.4.0"));
  EXPECT_TRUE(trusted_comment_names_version("version:1.4.0 signed by release", "1.4.0"));
  // The wanted text is only the start of this field and the next one, which is not enough.
  EXPECT_FALSE(trusted_comment_names_version("version:1.4.0-rc.1", "1.4.0"));
  EXPECT_FALSE(trusted_comment_names_version("version:1.4.01", "1.4.0"));
  EXPECT_FALSE(trusted_comment_names_version("file:velmo-1.4.0", "1.4.0"));
  EXPECT_FALSE(trusted_comment_names_version("", "1.4.0"));
}

}  // namespace
}  // namespace velmo::shell
