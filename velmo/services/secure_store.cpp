/*
 * Keeps small named texts encrypted on disk, one file per name, all sealed with a single random
 * key stored in the same folder. A write checks the name, prepares folder and key, seals the text
 * and replaces the file atomically; a read goes the other way and never creates a key. Errors come
 * back as text, and a secret that has no file is an empty optional, not an error.
 */
#include "velmo/services/secure_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "velmo/base/file_io.h"
#include "velmo/text/utf8.h"

namespace velmo::shell {

namespace fs = std::filesystem;

namespace {

// Authenticated with each blob but not stored in it. Changing these bytes would make every file
// already written impossible to open.
constexpr std::string_view kAssociatedData = "velmo-secure-v1";
static_assert(kAssociatedData.size() == 15);

constexpr std::string_view kKeyFileName = "store.key";
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// The store's key, wiped from memory when it goes.
struct StoreKey {
  // Copying is deleted so that no second copy of the key escapes the wipe in the destructor.
  std::array<unsigned char, kKeyBytes> bytes{};
  StoreKey() = default;
  StoreKey(const StoreKey&) = delete;
  StoreKey& operator=(const StoreKey&) = delete;
  ~StoreKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

bool is_secret_name(std::string_view name) { return name == "signatures" || name == "profile"; }

fs::path secure_folder(const fs::path& data_dir) { return data_dir / "secure"; }

// The key from its file; false when there is none or it is not a key.
bool read_key(const fs::path& folder, StoreKey& key) {
  auto bytes = read_whole_file(folder / kKeyFileName);
  if (!bytes || bytes->size() != kKeyBytes) {
    // A file of the wrong length may still hold key material, so its buffer is wiped before it is
    // rejected.
    if (bytes) sodium_memzero(bytes->data(), bytes->size());
    return false;
  }
  std::copy(bytes->begin(), bytes->end(), key.bytes.begin());
  sodium_memzero(bytes->data(), bytes->size());
  return true;
}

// Returns 0 or an errno value. A write may take only part of the data, so the loop moves on by
// what was accepted and retries when a signal interrupts it; fsync then makes sure the key is on
// disk before it is linked into place.
int write_all_and_sync(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

// Makes a new key file without ever replacing one: the key is written to a
// private temporary and linked into place, so when two first uses race, both
// end up with the key that was linked first.
std::expected<void, std::string> create_key_file(const fs::path& folder) {
  StoreKey fresh;
  randombytes_buf(fresh.bytes.data(), fresh.bytes.size());
  // Sixteen hex digits for the 64-bit tag, plus the terminating zero.
  char random_part[17];
  const uint64_t tag = randombytes_random() | (uint64_t{randombytes_random()} << 32);
  snprintf(random_part, sizeof random_part, "%016llx", static_cast<unsigned long long>(tag));
  const fs::path temp = folder / (std::string(kKeyFileName) + "." + random_part);
  // O_EXCL refuses a name that already exists, and mode 0600 keeps the key readable by its owner
  // alone from the moment the file appears.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno_text(errno));
  int error = write_all_and_sync(fd, fresh.bytes.data(), fresh.bytes.size());
  if (::close(fd) != 0 && !error) error = errno;
  // link fails with EEXIST when another process was first. That counts as success: this key is
  // dropped with its temporary, and the caller reads the winner's.
  if (!error && ::link(temp.c_str(), (folder / kKeyFileName).c_str()) != 0 && errno != EEXIST) error = errno;
  ::unlink(temp.c_str());
  if (error) return std::unexpected(errno_text(error));
  return {};
}

std::expected<void, std::string> make_secure_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder.parent_path(), error);
  if (error) return std::unexpected(errno_text(error.value()));
  // Only the last folder gets mode 0700, and only when it is created here; one that already exists
  // keeps its mode.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text(errno));
  return {};
}

std::expected<void, std::string> load_or_create_key(const fs::path& folder, StoreKey& key) {
  if (read_key(folder, key)) return {};
  std::error_code ignored;
  // A key file that exists but cannot be used is left alone and reported. Making a new key in its
  // place would leave everything sealed with the old one unreadable for good.
  if (fs::exists(folder / kKeyFileName, ignored)) return std::unexpected(std::string(kCannotEncrypt));
  if (auto created = create_key_file(folder); !created) return created;
  // Read back from disk instead of keeping the generated key, because another process may have
  // linked its own first.
  if (!read_key(folder, key)) return std::unexpected(std::string(kCannotEncrypt));
  return {};
}

// Nonce followed by the sealed text and its tag.
std::string seal(const StoreKey& key, std::string_view text, std::string_view associated) {
  // With a 24-byte nonce and a 16-byte tag, a 5-byte text gives a blob of 45 bytes.
  std::string blob(kNonceBytes + text.size() + kTagBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  // A fresh random nonce for each write, as one key seals every file; it is no secret and is
  // stored in front for the reader.
  randombytes_buf(out, kNonceBytes);
  unsigned long long sealed_size = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      out + kNonceBytes, &sealed_size, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
      reinterpret_cast<const unsigned char*>(associated.data()), associated.size(), nullptr, out,
      key.bytes.data());
  return blob;
}

std::optional<std::string> open_sealed(const StoreKey& key, std::string_view blob, std::string_view associated) {
  // Anything shorter cannot hold a nonce and a tag, and the subtraction below would wrap around. A
  // blob of exactly this size is a sealed empty text.
  if (blob.size() < kNonceBytes + kTagBytes) return std::nullopt;
  const auto* in = reinterpret_cast<const unsigned char*>(blob.data());
  std::string text(blob.size() - kNonceBytes - kTagBytes, '\0');
  unsigned long long text_size = 0;
  // Decryption checks the tag first, so a wrong key, changed bytes or other associated data all
  // end here with no text.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(text.data()), &text_size, nullptr, in + kNonceBytes,
          blob.size() - kNonceBytes, reinterpret_cast<const unsigned char*>(associated.data()), associated.size(), in,
          key.bytes.data()) != 0)
    return std::nullopt;
  return text;
}

}  // namespace

const SecureStoreRules& drawing_app_secure_rules() {
  static constexpr SecureStoreRules rules{is_secret_name, kAssociatedData};
  return rules;
}

std::expected<fs::path, std::string> secure_file_for(const fs::path& data_dir, std::string_view name,
                                                     const SecureStoreRules& rules) {
  // The name becomes part of a path, so it must pass the rules before any path is built; "profile"
  // gives secure/profile.bin.
  if (!rules.accepts_name(name)) return std::unexpected(std::string(kBadSecretName));
  return secure_folder(data_dir) / (std::string(name) + ".bin");
}

std::expected<void, std::string> secure_store_write(const fs::path& data_dir, std::string_view name,
                                                    std::string_view text, const SecureStoreRules& rules) {
  // The name is checked before anything touches the disk, so a refused name leaves no folder or
  // key behind.
  auto file = secure_file_for(data_dir, name, rules);
  if (!file) return std::unexpected(file.error());
  // libsodium has to be initialised before its random or cipher calls; a negative result means
  // failure, while 1 only says it was done before.
  if (sodium_init() < 0) return std::unexpected(std::string(kCannotEncrypt));
  const fs::path folder = secure_folder(data_dir);
  if (auto made = make_secure_folder(folder); !made) return made;
  StoreKey key;
  if (auto loaded = load_or_create_key(folder, key); !loaded) return loaded;
  return write_file_atomic(*file, seal(key, text, rules.associated_data), folder / (std::string(name) + ".tmp"));
}

std::expected<std::optional<std::string>, std::string> secure_store_read(const fs::path& data_dir,
                                                                         std::string_view name,
                                                                         const SecureStoreRules& rules) {
  auto file = secure_file_for(data_dir, name, rules);
  if (!file) return std::unexpected(file.error());
  auto blob = read_whole_file(*file);
  // A file that cannot be read is reported as no stored value, before the key is looked at.
  if (!blob) return std::nullopt;
  StoreKey key;
  // Uses read_key and not load_or_create_key: a new key could never open an existing blob.
  if (sodium_init() < 0 || !read_key(secure_folder(data_dir), key))
    return std::unexpected(std::string(kSecretOfAnotherUser));
  auto text = open_sealed(key, *blob, rules.associated_data);
  if (!text) return std::unexpected(std::string(kSecretOfAnotherUser));
  // Reached only by text whose tag matched, so this catches bytes that were not valid UTF-8 when
  // they were stored; the write does not check them.
  if (!velmo::text::is_valid_utf8(*text)) return std::unexpected(std::string(kCorruptSecret));
  return text;
}

// No value means delete, while an empty string is stored as a secret like any other. Deleting one
// that does not exist succeeds, and the key file stays for the other secrets.
std::expected<void, std::string> secure_set(const fs::path& data_dir, std::string_view name,
                                            const std::optional<std::string>& value, const SecureStoreRules& rules) {
  auto file = secure_file_for(data_dir, name, rules);
  if (!file) return std::unexpected(file.error());
  if (value) return secure_store_write(data_dir, name, *value, rules);
  std::error_code ignored;
  fs::remove(*file, ignored);
  return {};
}

}  // namespace velmo::shell
