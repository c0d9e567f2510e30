/*
 * Turns minisign key and signature texts into fixed-size structs and verifies a package against
 * them with libsodium. In verify_update_package each text is unwrapped from Base64 where needed,
 * split into lines and decoded; verify_minisign then checks the key id, the package signature, the
 * signed comment and, if asked, the version. The first failure ends the run and comes back as a
 * message. Both parsers call sodium_init, but verify_minisign does not, so code that fills the
 * structs itself must initialize libsodium first.
 */
#include "velmo/services/update_signature.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace velmo::shell {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
// The trailing space belongs to the prefix: what follows it must be exactly the signed comment.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

std::optional<std::string> decode_base64(std::string_view text) {
  // Four Base64 characters give at most three bytes, so a buffer as long as the text is large
  // enough; it is cut to the decoded length below.
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character without reporting
  // failure. Comparing that pointer with the end of the text is what refuses trailing junk.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        " \t\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

std::string_view trim_ascii(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The lines of a minisign file, without line ends, blank trailing lines dropped.
std::vector<std::string_view> file_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // A last line without a newline has already been stored by now. Blank lines in the middle are
    // kept, so that the parsers can rely on line positions.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && trim_ascii(lines.back()).empty()) lines.pop_back();
  return lines;
}

// The file text itself, or the file that the Base64 text encodes.
std::optional<std::string> minisign_file_text(std::string_view text) {
  text = trim_ascii(text);
  if (text.starts_with(kUntrustedPrefix)) return std::string(text);
  // A bare key line is valid Base64 as well, but it decodes to bytes starting with "Ed" and not
  // with the prefix. The result is then empty, and parse_minisign_public_key goes on to read the
  // text as a key line.
  auto decoded = decode_base64(text);
  if (decoded && decoded->starts_with(kUntrustedPrefix)) return decoded;
  return std::nullopt;
}

// Reads N bytes without looking at the length of `from`, so callers check the decoded size first.
template <std::size_t N>
void copy_bytes(std::string_view from, std::array<unsigned char, N>& to) {
  std::copy_n(reinterpret_cast<const unsigned char*>(from.data()), N, to.begin());
}

std::optional<MinisignPublicKey> key_from_line(std::string_view line) {
  const auto bytes = decode_base64(trim_ascii(line));
  // The layout is 2 algorithm letters, 8 bytes of key id from offset 2 and 32 bytes of key from
  // offset 10, 42 in all.
  if (!bytes || bytes->size() != 2 + 8 + 32 || !bytes->starts_with("Ed")) return std::nullopt;
  MinisignPublicKey key;
  copy_bytes(std::string_view(*bytes).substr(2, 8), key.key_id);
  copy_bytes(std::string_view(*bytes).substr(10, 32), key.key);
  return key;
}

bool verify_detached(const std::array<unsigned char, 64>& signature, std::span<const unsigned char> message,
                     const MinisignPublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.key.data()) == 0;
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  constexpr std::string_view kBadKey = "the update public key is not a minisign public key";
  if (sodium_init() < 0) return std::unexpected("the signature library could not start");
  std::optional<MinisignPublicKey> key;
  if (const auto file = minisign_file_text(text)) {
    const auto lines = file_lines(*file);
    // The lines are views into `file`, which ends with this branch; the key holds copies. Any
    // other line count leaves the key empty and so ends in the error below.
    if (lines.size() == 2) key = key_from_line(lines[1]);
  } else {
    key = key_from_line(text);
  }
  if (!key) return std::unexpected(std::string(kBadKey));
  return *key;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text) {
  const std::string bad = "the update signature is not a minisign signature";
  if (sodium_init() < 0) return std::unexpected("the signature library could not start");
  const auto file = minisign_file_text(text);
  if (!file) return std::unexpected(bad);
  const auto lines = file_lines(*file);
  // The count is tested first because lines[2] must exist. The first line needs no test, as
  // minisign_file_text has already required its prefix.
  if (lines.size() != 4 || !lines[2].starts_with(kTrustedPrefix)) return std::unexpected(bad);
  const auto signature_line = decode_base64(trim_ascii(lines[1]));
  const auto global_line = decode_base64(trim_ascii(lines[3]));
  if (!signature_line || signature_line->size() != 2 + 8 + 64 || !global_line || global_line->size() != 64)
    return std::unexpected(bad);
  MinisignSignature signature;
  // The two algorithms differ only in the case of the second letter, so the comparison must stay
  // case-sensitive.
  const std::string_view algorithm = std::string_view(*signature_line).substr(0, 2);
  if (algorithm == "ED") signature.prehashed = true;
  else if (algorithm != "Ed") return std::unexpected(bad);
  copy_bytes(std::string_view(*signature_line).substr(2, 8), signature.key_id);
  copy_bytes(std::string_view(*signature_line).substr(10, 64), signature.signature);
  // Not trimmed, unlike the Base64 lines: these bytes are covered by the global signature, and
  // dropping a trailing space would make it fail.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_bytes(*global_line, signature.global_signature);
  return signature;
}

bool trusted_comment_names_version(std::string_view trusted_comment, std::string_view version) {
  const std::string wanted = "version:" + std::string(version);
  std::size_t pos = 0;
  while (pos <= trusted_comment.size()) {
    const auto end = trusted_comment.find_first_of(" \t", pos);
    // Whole fields are compared, so "version:1.4.0-rc.1" does not pass for 1.4.0. In "file:x
    // version:1.4.0" the first field ends at 6 and the next starts at 7; there `end` is npos and
    // substr takes the rest.
    if (trusted_comment.substr(pos, end - pos) == wanted) return true;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return false;
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                 std::span<const unsigned char> data,
                                                 std::optional<std::string_view> required_version) {
  // The id is only a label that tells a wrong key from a damaged package; a match proves nothing
  // until the signature itself is verified.
  if (signature.key_id != key.key_id) return std::unexpected("the update signature was made with another key");
  // Declared outside the branch because `message` may point into it until the package signature
  // has been checked.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  std::span<const unsigned char> message = data;
  if (signature.prehashed) {
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    message = digest;
  }
  if (!verify_detached(signature.signature, message, key))
    return std::unexpected("the update signature does not match the package");
  // The global signature covers the 64 signature bytes followed by the comment, which ties the
  // comment to this one signature.
  std::vector<unsigned char> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (!verify_detached(signature.global_signature, signed_comment, key))
    return std::unexpected("the trusted comment of the update signature is not the signed one");
  // Comes last because the comment is unproven text until the global signature has been verified.
  if (required_version && !trusted_comment_names_version(signature.trusted_comment, *required_version))
    return std::unexpected(fmt::format("the update signature is not for version {}", *required_version));
  return {};
}

std::expected<void, std::string> verify_update_package(std::string_view public_key, std::string_view signature,
                                                       std::span<const unsigned char> data,
                                                       std::optional<std::string_view> required_version) {
  const auto key = parse_minisign_public_key(public_key);
  if (!key) return std::unexpected(key.error());
  const auto parsed = parse_minisign_signature(signature);
  if (!parsed) return std::unexpected(parsed.error());
  return verify_minisign(*key, *parsed, data, required_version);
}

}  // namespace velmo::shell
