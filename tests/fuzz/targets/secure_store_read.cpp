// The protected store's reader on any stored file and any key file. The
// first byte says which the rest of the input is: 0 a stored secret under a
// good key, 1 the key file over a secret stored under another key, 2 a text
// stored and read back. A file that does not open is an error, never a
// text; a text stored reads back as itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_folder.h"
#include "velmo/services/secure_store.h"
#include "velmo/text/utf8.h"

using velmo::fuzz::require;
namespace shell = velmo::shell;

namespace {

void write_key(const std::filesystem::path& secure, char fill) {
  velmo::fuzz::write_file(secure / "store.key", std::string(32, fill));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const velmo::fuzz::FuzzFolder folder;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto secure = folder.path() / "secure";
  std::filesystem::remove_all(secure);
  switch (data[0] % 3) {
    case 0: {
      write_key(secure, 'k');
      velmo::fuzz::write_file(secure / "profile.bin", rest);
      auto read = shell::secure_store_read(folder.path(), "profile");
      require(!read.has_value() && read.error() == shell::kSecretOfAnotherUser,
              "a file not sealed under the key opened");
      break;
    }
    case 1: {
      write_key(secure, 'a');
      require(shell::secure_store_write(folder.path(), "signatures", "[\"Ann\"]").has_value(), "could not store");
      velmo::fuzz::write_file(secure / "store.key", rest);
      auto read = shell::secure_store_read(folder.path(), "signatures");
      if (rest == std::string(32, 'a')) {
        require(read.has_value() && *read == "[\"Ann\"]", "the right key does not open the secret");
      } else {
        require(!read.has_value() && read.error() == shell::kSecretOfAnotherUser, "another key opened the secret");
      }
      break;
    }
    default: {
      require(shell::secure_store_write(folder.path(), "signatures", rest).has_value(), "could not store");
      auto read = shell::secure_store_read(folder.path(), "signatures");
      if (velmo::text::is_valid_utf8(rest)) {
        require(read.has_value() && read->has_value() && **read == rest, "a stored text reads back otherwise");
      } else {
        require(!read.has_value() && read.error() == shell::kCorruptSecret, "a stored non-text read as text");
      }
    }
  }
  return 0;
}
