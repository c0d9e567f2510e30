#pragma once
// The per-user protected store: a few personal texts (saved signatures, form
// details) kept encrypted on disk, one file per name in the app folder's
// "secure" folder, under a random key that only this user's files hold.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::shell {

inline constexpr std::string_view kBadSecretName = "bad secret name";
inline constexpr std::string_view kCannotEncrypt = "the system could not encrypt the data";
inline constexpr std::string_view kSecretOfAnotherUser = "this data belongs to another user account or computer";
inline constexpr std::string_view kCorruptSecret = "corrupt secret";

// What sets one app's store apart: the names it accepts and the associated
// data bound to every stored file (the same for every user and install, so a
// file only opens as that app's store). Both must never change.
struct SecureStoreRules {
  bool (*accepts_name)(std::string_view name);
  std::string_view associated_data;
};

// The drawing app's: the names "signatures" and "profile" only.
const SecureStoreRules& drawing_app_secure_rules();

// The file of a secret: "secure/<name>.bin" in the app folder, for a name the
// rules accept; any other name is "bad secret name".
std::expected<std::filesystem::path, std::string> secure_file_for(
    const std::filesystem::path& data_dir, std::string_view name,
    const SecureStoreRules& rules = drawing_app_secure_rules());

// Encrypts the text (XChaCha20-Poly1305 under the store's key, made on first
// use) and replaces the secret's file atomically. Errors: "bad secret name",
// "the system could not encrypt the data", or the system's text of a failed
// folder, key or file write.
std::expected<void, std::string> secure_store_write(const std::filesystem::path& data_dir, std::string_view name,
                                                    std::string_view text,
                                                    const SecureStoreRules& rules = drawing_app_secure_rules());

// The stored text; nothing when no file can be read. Errors: "bad secret
// name"; "this data belongs to another user account or computer" when the file
// does not open under this store's key; "corrupt secret" when it does but is
// not UTF-8.
std::expected<std::optional<std::string>, std::string> secure_store_read(
    const std::filesystem::path& data_dir, std::string_view name,
    const SecureStoreRules& rules = drawing_app_secure_rules());

// Body of `secure_set`: stores the text, or with null deletes the secret's file
// (a missing file or a failed deletion is no error).
std::expected<void, std::string> secure_set(const std::filesystem::path& data_dir, std::string_view name,
                                            const std::optional<std::string>& value,
                                            const SecureStoreRules& rules = drawing_app_secure_rules());

// Body of `secure_get`.
inline std::expected<std::optional<std::string>, std::string> secure_get(
    const std::filesystem::path& data_dir, std::string_view name,
    const SecureStoreRules& rules = drawing_app_secure_rules()) {
  return secure_store_read(data_dir, name, rules);
}

}  // namespace velmo::shell
