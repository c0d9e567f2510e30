/*
 * Runs the store against real temporary folders and then looks past its interface at the files
 * themselves. A first write creates the "secure" folder with "store.key" beside the sealed
 * "<name>.bin", and later calls on the same folder depend on that key staying unchanged. The tests
 * therefore swap, damage, cut or remove either file between calls and check which error the next
 * call gives.
 */
#include "velmo/services/secure_store.h"

#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

#include "velmo/base/shell_test_util.h"

namespace velmo::shell {
namespace {

namespace fs = std::filesystem;
using testing::folder_entries;
using testing::mode_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string kProfile = R"({"name":"Ann Lee","email":"ann@example.com","city":"Zürich"})";

TEST(SecureStore, RoundTripsWithoutTheTextOnDisk) {
  TempDir dir;
  ASSERT_TRUE(secure_set(dir.path(), "profile", kProfile));
  EXPECT_EQ(secure_get(dir.path(), "profile").value(), kProfile);

  const fs::path secure = dir / "secure";
  // The key file appears as a side effect of the first write, and the exact listing also shows
  // that no temporary file stays behind.
  EXPECT_EQ(folder_entries(secure), (std::vector<std::string>{"profile.bin", "store.key"}));
  const std::string stored = read_file(secure / "profile.bin");
  EXPECT_EQ(stored.find("Ann Lee"), std::string::npos);
  EXPECT_EQ(stored.find("ann@example.com"), std::string::npos);
  // XChaCha20-Poly1305 takes a 256-bit key, hence 32 bytes.
  EXPECT_EQ(read_file(secure / "store.key").size(), 32u);
  EXPECT_EQ(mode_of(secure / "store.key"), 0600u);
  EXPECT_EQ(mode_of(secure / "profile.bin"), 0600u);
  EXPECT_EQ(mode_of(secure), 0700u);

  // A second write replaces the text; the key stays.
  const std::string key = read_file(secure / "store.key");
  ASSERT_TRUE(secure_set(dir.path(), "profile", std::string("{}")));
  EXPECT_EQ(secure_get(dir.path(), "profile").value(), "{}");
  EXPECT_EQ(read_file(secure / "store.key"), key);
  EXPECT_EQ(folder_entries(secure), (std::vector<std::string>{"profile.bin", "store.key"}));
}

// Neither reading nor deleting may create the folder or a key; only a write does.
TEST(SecureStore, NothingStoredIsNullAndTouchesNothing) {
  TempDir dir;
  EXPECT_EQ(secure_get(dir.path(), "signatures").value(), std::nullopt);
  EXPECT_TRUE(secure_set(dir.path(), "signatures", std::nullopt));
  EXPECT_TRUE(folder_entries(dir.path()).empty());
}

TEST(SecureStore, NullDeletesTheSecret) {
  TempDir dir;
  ASSERT_TRUE(secure_set(dir.path(), "signatures", std::string("[]")));
  ASSERT_TRUE(secure_set(dir.path(), "signatures", std::nullopt));
  EXPECT_EQ(secure_get(dir.path(), "signatures").value(), std::nullopt);
}

TEST(SecureStore, OnlyTheTwoNamesAreAccepted) {
  TempDir dir;
  // Names must match exactly: case, a trailing space and a path prefix each make a name invalid.
  // Deleting under such a name is an error too, unlike deleting a missing file.
  for (const char* name : {"Profile", "", "profile ", "key", "../profile", "store"}) {
    EXPECT_EQ(secure_set(dir.path(), name, std::string("x")).error(), "bad secret name") << name;
    EXPECT_EQ(secure_set(dir.path(), name, std::nullopt).error(), "bad secret name") << name;
    EXPECT_EQ(secure_get(dir.path(), name).error(), "bad secret name") << name;
  }
  EXPECT_TRUE(folder_entries(dir.path()).empty());
}

TEST(SecureStore, AFileMadeUnderAnotherKeyIsRefused) {
  TempDir mine;
  TempDir theirs;
  ASSERT_TRUE(secure_set(theirs.path(), "profile", kProfile));
  // This write gives the folder a key of its own, so the copied file below meets a wrong key and
  // not a missing one.
  ASSERT_TRUE(secure_set(mine.path(), "signatures", std::string("[]")));
  fs::copy_file(theirs / "secure/profile.bin", mine / "secure/profile.bin");
  EXPECT_EQ(secure_get(mine.path(), "profile").error(), "this data belongs to another user account or computer");
  // The other user's own store still opens it.
  EXPECT_EQ(secure_get(theirs.path(), "profile").value(), kProfile);
}

TEST(SecureStore, DamagedFilesAndAMissingKeyAreRefused) {
  TempDir dir;
  ASSERT_TRUE(secure_set(dir.path(), "profile", kProfile));
  const fs::path file = dir / "secure/profile.bin";
  const std::string sealed = read_file(file);

  // One flipped bit at the start, inside or at the end is enough to make authentication fail.
  for (std::size_t at : {std::size_t{0}, std::size_t{30}, sealed.size() - 1}) {
    std::string damaged = sealed;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    write_file(file, damaged);
    EXPECT_EQ(secure_get(dir.path(), "profile").error(), kSecretOfAnotherUser) << at;
  }
  // Twenty bytes are fewer than the cipher's 24-byte nonce, so this covers input too short to open
  // at all.
  write_file(file, sealed.substr(0, 20));
  EXPECT_EQ(secure_get(dir.path(), "profile").error(), kSecretOfAnotherUser);

  write_file(file, sealed);
  fs::remove(dir / "secure/store.key");
  // The sealed file still exists, so a lost key is an error and not "nothing stored".
  EXPECT_EQ(secure_get(dir.path(), "profile").error(), kSecretOfAnotherUser);
}

TEST(SecureStore, TextThatIsNotUtf8IsACorruptSecret) {
  TempDir dir;
  // Writing accepts any bytes; UTF-8 is checked only on reading, after the file has opened under
  // the key.
  ASSERT_TRUE(secure_store_write(dir.path(), "profile", "\xFF\xFE"));
  EXPECT_EQ(secure_get(dir.path(), "profile").error(), "corrupt secret");
}

TEST(SecureStore, ADamagedKeyIsNeverReplaced) {
  TempDir dir;
  ASSERT_TRUE(secure_set(dir.path(), "profile", kProfile));
  // A fresh key in place of the damaged one would leave "profile.bin" unreadable for good, so the
  // write must fail and leave the five bytes alone.
  write_file(dir / "secure/store.key", "short");
  EXPECT_EQ(secure_set(dir.path(), "signatures", std::string("[]")).error(), kCannotEncrypt);
  EXPECT_EQ(read_file(dir / "secure/store.key"), "short");
}

TEST(SecureStore, RacingFirstUsesShareOneKey) {
  TempDir dir;
  // If each thread kept a key of its own, one of the two files would no longer open.
  std::thread a([&] { ASSERT_TRUE(secure_set(dir.path(), "profile", kProfile)); });
  std::thread b([&] { ASSERT_TRUE(secure_set(dir.path(), "signatures", std::string("[1]"))); });
  a.join();
  b.join();
  EXPECT_EQ(secure_get(dir.path(), "profile").value(), kProfile);
  EXPECT_EQ(secure_get(dir.path(), "signatures").value(), "[1]");
  EXPECT_EQ(folder_entries(dir / "secure"), (std::vector<std::string>{"profile.bin", "signatures.bin", "store.key"}));
}

TEST(SecureStore, FailedFolderCreationGivesTheSystemText) {
  TempDir dir;
  // A plain file stands where the app folder should be, so "secure" cannot be created under it.
  write_file(dir / "plain", "");
  EXPECT_EQ(secure_set(dir / "plain", "profile", std::string("x")).error(), "Not a directory");
}

}  // namespace
}  // namespace velmo::shell
