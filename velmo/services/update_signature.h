#pragma once
// Minisign signatures of update packages (Ed25519), checked before a
// downloaded package is kept.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmo::shell {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the data
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};  // over signature + trusted comment
};

// A minisign public key given as the key line, as the two-line key file
// (untrusted comment, key line) or as Base64 of that file.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text);

// A minisign signature file (untrusted comment, signature line, trusted comment,
// global signature line), as it is or as Base64 of it.
std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text);

// True when one of the trusted comment's fields (separated by tabs or spaces)
// is "version:" followed by exactly this version.
bool trusted_comment_names_version(std::string_view trusted_comment, std::string_view version);

// Checks that the signature was made by this key over `data`, that its trusted
// comment is the one signed with it and, when `required_version` is given, that
// the trusted comment names that version.
std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                 std::span<const unsigned char> data,
                                                 std::optional<std::string_view> required_version);

// The three steps above for texts as the feed and the configuration give them.
std::expected<void, std::string> verify_update_package(std::string_view public_key, std::string_view signature,
                                                       std::span<const unsigned char> data,
                                                       std::optional<std::string_view> required_version);

}  // namespace velmo::shell
