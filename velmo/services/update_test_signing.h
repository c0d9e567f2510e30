#pragma once
// A minisign signer for the update tests: a key pair made with libsodium and
// the key and signature files in minisign's text formats.

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace velmo::testing {

inline std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

class MinisignSigner {
 public:
  MinisignSigner() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  std::string key_id_hex() const {
    std::string hex;
    for (auto it = key_id_.rbegin(); it != key_id_.rend(); ++it) hex += fmt::format("{:02X}", *it);
    return hex;
  }

  // The two-line public key file, and its Base64 form as the configuration holds it.
  std::string public_key_file() const {
    return "untrusted comment: minisign public key " + key_id_hex() + "\n" +
           base64("Ed" + bytes(key_id_) + bytes(public_key_)) + "\n";
  }
  std::string public_key_base64() const { return base64(public_key_file()); }

  // The .sig file for data; prehashed ("ED") as current minisign writes it, or
  // the legacy form ("Ed") that signs the data itself.
  std::string signature_file(std::string_view data, std::string_view trusted_comment, bool prehashed = true) const {
    std::array<unsigned char, 64> digest{};
    std::string_view message = data;
    if (prehashed) {
      crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), nullptr, 0);
      message = std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size());
    }
    const std::string signature = sign(message);
    const std::string global = sign(signature + std::string(trusted_comment));
    return "untrusted comment: signature from minisign secret key\n" +
           base64(std::string(prehashed ? "ED" : "Ed") + bytes(key_id_) + signature) + "\ntrusted comment: " +
           std::string(trusted_comment) + "\n" + base64(global) + "\n";
  }

 private:
  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& a) {
    return std::string(reinterpret_cast<const char*>(a.data()), N);
  }
  std::string sign(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key_.data());
    return bytes(signature);
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace velmo::testing
