// The installer's pieces against real files: the packed tree, the menu entry
// (checked by desktop-file-validate), the PDF default, and whole installs and
// uninstalls in a private home.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "setup/installer/desktop_entry.h"
#include "setup/installer/fs_util.h"
#include "setup/installer/install.h"
#include "setup/installer/installer_args.h"
#include "setup/installer/payload.h"
#include "setup/installer/tree_writer.h"

namespace tallox::installer {
namespace {
namespace fs = std::filesystem;

// Each object owns a fresh directory and deletes it on destruction. Copying is deleted because two
// owners would both remove the same path.
struct TempDir {
  fs::path path;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tallox-install-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // rather than a literal.
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { remove_tree(path); }
};

// Missing parent folders are made first, so a test can name a nested path directly. The assertion
// returns from this helper alone, and the calling test runs on after a failure.
void write(const fs::path& path, const std::string& text, mode_t mode = 0644) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(replace_file(path, text, mode).has_value());
}

// An unreadable file becomes the text "<missing>", so a comparison fails with a readable message
// instead of an exception.
std::string read(const fs::path& path) { return read_whole_file(path).value_or("<missing>"); }

// Every path under `root` with its contents (folders as "/"), for before-and-after checks.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> seen;
  // The iterator lists a link to a folder without descending into it, while a link to a file is
  // read through to its contents. Modes and link targets are not recorded, so tests that care
  // about them check them separately.
  for (auto& entry : fs::recursive_directory_iterator(root))
    seen[entry.path().lexically_relative(root).string()] = entry.is_directory() ? "/" : read(entry.path());
  return seen;
}

// The span only points into the string, which must outlive it. A temporary passed inside a call
// lasts until that full expression ends, which is long enough for install_app.
std::span<const std::byte> bytes(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

AppIdentity test_app() {
  return {"Velmo", "com.quennid.velmo", "velmo", "0.2.1", "Review drawings", "Graphics;Viewer;"};
}

// Name, id and program all differ from those of test_app, so both apps can be installed in one
// home without sharing a file name.
AppIdentity other_test_app() {
  return {"Ostrane", "com.quennid.ostrane", "ostrane", "0.3.0", "Edit PDF documents", "Office;Viewer;"};
}

// A small install tree: the program, a library folder, the icon.
std::string small_payload(const TempDir& dir, const std::string& program_text = "#!/bin/sh\necho velmo\n",
                          const std::string& program = "velmo") {
  // The unpacked source stays in `dir` after packing, so a test can compare it with what comes
  // out. Two payloads with different programs need two TempDirs, or their files would mix in one
  // tree.
  const fs::path tree = dir.path / "tree";
  write(tree / program, program_text, 0755);
  write(tree / "pdfium" / "libpdfium.so", std::string(100000, 'p'));
  write(tree / "icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  fs::create_symlink(program, tree / (program + "-link"));
  auto packed = pack_tree(tree, 3);
  // Fatal gtest assertions need a function returning void, so this one records the failure and
  // goes on. The caller then gets an empty payload.
  EXPECT_TRUE(packed.has_value());
  return packed.value_or("");
}

EnvLookup env_of(std::map<std::string, std::string> vars) {
  // The lambda holds its own copy of the map, so the lookup stays usable after env_of has
  // returned. A name that is not in the map reads as unset.
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional(it->second);
  };
}

struct Home {
  // Must stay the first member: the initialisers of `home` and `runtime` read dir.path, and
  // members are initialised in the order they are declared.
  TempDir dir;
  fs::path home = dir.path / "home";
  fs::path runtime = dir.path / "run";
  EnvLookup env;
  Home() {
    fs::create_directories(home);
    fs::create_directories(runtime);
    // Only these two variables exist for the installer, so the data folder falls back to
    // .local/share below HOME, as data() expects. The runtime folder lies beside the home, which
    // keeps lock files out of snapshots of the home.
    env = env_of({{"HOME", home.string()}, {"XDG_RUNTIME_DIR", runtime.string()}});
  }
  fs::path data() const { return home / ".local/share"; }
};

// Writes the payload's tree into `out`, reporting each file written.
std::expected<std::vector<fs::path>, std::string> unpack_into(const std::string& payload, const fs::path& out) {
  auto checked = check_payload(bytes(payload));
  if (!checked) return std::unexpected(checked.error());
  std::vector<fs::path> written;
  // Only the call with offset 0 records the file, so one whose contents arrive in several calls is
  // still listed once.
  auto ok = write_tree(*checked, out, [&](int fd, const fs::path& file, std::size_t offset, std::size_t) {
    EXPECT_GE(fd, 0);
    if (offset == 0) written.push_back(file);
  });
  if (!ok) return std::unexpected(ok.error());
  return written;
}

TEST(Payload, UnpacksTheTreeItPackedAndRefusesADamagedOne) {
  TempDir dir;
  std::string payload = small_payload(dir);
  const fs::path out = dir.path / "out";
  fs::create_directory(out);
  auto written = unpack_into(payload, out);
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(snapshot(out), snapshot(dir.path / "tree"));
  // The order is part of the check. velmo-link is absent because the callback reports files with
  // contents, not links.
  EXPECT_EQ(*written, (std::vector<fs::path>{out / "icon.svg", out / "pdfium/libpdfium.so", out / "velmo"}));
  EXPECT_EQ(fs::status(out / "velmo").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(fs::read_symlink(out / "velmo-link"), "velmo");

  // Damage in the magic, the tree size, the piece count, a piece's size and
  // digest, and its data; and a payload cut short or grown.
  for (std::size_t at : {std::size_t{3}, std::size_t{9}, std::size_t{17}, std::size_t{21}, std::size_t{40},
                         payload.size() / 2, payload.size() - 1}) {
    std::string damaged = payload;
    // Flipping one bit guarantees a changed byte, whatever was there. At offset 3, for example,
    // the 'P' of the magic becomes 'p'.
    damaged[at] ^= 0x20;
    EXPECT_FALSE(check_payload(bytes(damaged)).has_value()) << at;
  }
  // Both directions are tried, because the payload's length has to match exactly what its header
  // lists.
  EXPECT_FALSE(check_payload(bytes(payload.substr(0, payload.size() - 5))).has_value());
  EXPECT_FALSE(check_payload(bytes(payload + "x")).has_value());
  // A header that lists no piece at all.
  EXPECT_FALSE(check_payload(bytes(std::string("TLXPAY2\n") + std::string(12, '\0'))).has_value());
}

// A tree bigger than one piece comes back whole, its pieces unpacked at once.
TEST(Payload, ATreeOfManyPiecesComesBackByteForByte) {
  TempDir dir;
  const fs::path tree = dir.path / "tree";
  std::string big;
  // Each step adds eight hex digits until the text reaches 19 * 1048576 = 19922944 bytes. The
  // product wraps at 32 bits, and since the multiplier is odd no two steps give the same digits,
  // so a piece put in the wrong place shows up in the comparison.
  for (std::uint32_t i = 0; big.size() < (19u << 20); ++i) big += fmt::format("{:08x}", i * 2654435761u);
  write(tree / "big.so", big, 0755);
  write(tree / "lib/small", "s");
  auto packed = pack_tree(tree, 1);
  ASSERT_TRUE(packed.has_value());
  const fs::path out = dir.path / "out";
  fs::create_directory(out);
  ASSERT_TRUE(unpack_into(*packed, out).has_value());
  EXPECT_EQ(read(out / "big.so"), big);
  EXPECT_EQ(read(out / "lib/small"), "s");

  // A piece damaged near the end of the tree is found all the same.
  std::string damaged = *packed;
  damaged[damaged.size() - 100] ^= 1;
  EXPECT_FALSE(check_payload(bytes(damaged)).has_value());

  // A last piece that matches its digest but does not unpack (a faulty
  // packer) stops the writer while the other pieces are being unpacked.
  const std::uint32_t count = static_cast<unsigned char>((*packed)[16]);
  // The header takes 20 bytes: magic 8, tree size 8, piece count 4. Each piece then has a 40-byte
  // entry, its size in 8 bytes and its digest in 32. With three pieces the last entry starts at 20
  // + 40 * 2 = 100 and its digest at 108. The count was read from its lowest byte alone, which
  // holds for fewer than 256 pieces.
  const std::size_t entry = 20 + 40 * (count - 1);
  std::uint64_t last_size = 0;
  // The size is stored lowest byte first, so the loop starts at the highest byte and shifts. Bytes
  // 00 01 followed by six zeros give 256.
  for (int i = 7; i >= 0; --i) last_size = last_size << 8 | static_cast<unsigned char>((*packed)[entry + i]);
  // Starts from the copy whose last piece is already damaged. Only the digest is replaced below,
  // so the bad data remains while the check has nothing left to object to.
  std::string faulty = damaged;
  // Hashes the last `last_size` bytes of the payload, where the final piece lies, and writes the
  // 32-byte result over the digest in its entry.
  crypto_generichash(reinterpret_cast<unsigned char*>(faulty.data() + entry + 8), 32,
                     reinterpret_cast<const unsigned char*>(faulty.data() + faulty.size() - last_size), last_size,
                     nullptr, 0);
  auto checked = check_payload(bytes(faulty));
  // The check has to pass here, otherwise the test would never reach the failure inside write_tree
  // that it is about.
  ASSERT_TRUE(checked.has_value()) << checked.error();
  const fs::path faulty_out = dir.path / "faulty";
  fs::create_directory(faulty_out);
  auto written = write_tree(*checked, faulty_out, [](int, const fs::path&, std::size_t, std::size_t) {});
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().find("damaged"), std::string::npos) << written.error();
}

// Streams that decompress fine but name places outside the folder.
TEST(Payload, RefusesPathsAndLinksThatLeaveTheFolder) {
  TempDir dir;
  // The second name goes down one level and then up two, so looking at the first part alone would
  // not catch it. The last one stays inside but has an empty part, and is refused with the same
  // message.
  for (const char* name : {"../escape", "a/../../escape", "/abs", "a//b"}) {
    std::string stream;
    // Writes the lowest byte first: 0644 is 0x1A4 and becomes A4 01 00 00.
    auto put_u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) stream.push_back(char(v >> (8 * i))); };
    stream.push_back(2);
    put_u32(0644);
    // The length goes before the name, which is stored without a terminating zero.
    put_u32(std::strlen(name));
    stream += name;
    stream += std::string(8, '\0');
    stream.push_back(0);
    const fs::path out = dir.path / "out";
    fs::create_directories(out);
    // The stream is passed in uncompressed and without digests, so a refusal can only come from
    // reading the record itself.
    auto ok = write_tree_stream(stream, out, [](int, const fs::path&, std::size_t, std::size_t) {});
    ASSERT_FALSE(ok.has_value()) << name;
    EXPECT_NE(ok.error().find("outside its folder"), std::string::npos) << ok.error();
  }
  const fs::path links = dir.path / "links";
  // Writing a file is just a short way to create the folder; the file is removed again to make
  // room for the link of the same name.
  write(links / "up", "x");
  fs::remove(links / "up");
  fs::create_symlink("../../etc/passwd", links / "up");
  // Packing accepts the link, so the refusal below has to come from the unpacking side.
  auto packed = pack_tree(links, 1);
  ASSERT_TRUE(packed.has_value());
  const fs::path out = dir.path / "out-links";
  fs::create_directory(out);
  auto unpacked = unpack_into(*packed, out);
  ASSERT_FALSE(unpacked.has_value());
  EXPECT_NE(unpacked.error().find("links outside its folder"), std::string::npos);
}

// Switches match exactly, so "/silent" sets nothing. In the split case "/home/u/My" and
// "Apps/Velmo" are joined with one space, and an "/S" after "/D=" becomes part of the folder,
// leaving silent false.
TEST(InstallerArgs, TakesSilentAndTheFolderFromTheLastArgument) {
  struct Case {
    std::vector<std::string> args;
    bool silent;
    std::optional<std::string> folder;
  } cases[] = {
      {{}, false, std::nullopt},
      {{"/S"}, true, std::nullopt},
      {{"/s"}, true, std::nullopt},
      {{"/silent"}, false, std::nullopt},
      {{"/S", "/D=/home/u/My Apps/Velmo"}, true, "/home/u/My Apps/Velmo"},
      // A shell split the unquoted folder at its spaces.
      {{"/S", "/D=/home/u/My", "Apps/Velmo"}, true, "/home/u/My Apps/Velmo"},
      // /D= is the last argument: what follows belongs to the folder.
      {{"/D=/x", "/S"}, false, "/x /S"},
      {{"/S", "/D="}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_installer_args(c.args);
    EXPECT_EQ(parsed.silent, c.silent) << fmt::format("{}", fmt::join(c.args, " "));
    EXPECT_EQ(parsed.folder, c.folder ? std::optional(fs::path(*c.folder)) : std::nullopt);
  }
}

TEST(DesktopEntry, QuotesTheProgramForExecAndPassesTheValidator) {
  struct Case {
    std::string path, exec;
  } cases[] = {
      {"/home/u/.local/share/Velmo/velmo", R"("/home/u/.local/share/Velmo/velmo")"},
      {"/home/u/My Apps/Velmo/velmo", R"("/home/u/My Apps/Velmo/velmo")"},
      {"/a/\"q\"/$x/100%/b\\c/velmo", R"("/a/\\"q\\"/\\$x/100%%/b\\\\c/velmo")"},
  };
  // Two layers of escaping add up in the third case. Quoting the argument turns a double quote
  // into \" and a backslash into \\, then the entry's own string escaping doubles every backslash,
  // giving \\" and \\\\. The percent sign is doubled because a single one starts a field code.
  for (const auto& c : cases) EXPECT_EQ(exec_argument(c.path).value_or("error"), c.exec) << c.path;
  // An entry takes exactly one line, so a path with a line break is an error rather than something
  // to escape.
  EXPECT_FALSE(exec_argument("/a/line\nbreak/velmo").has_value());

  TempDir dir;
  for (const auto& c : cases) {
    const fs::path file = dir.path / "com.quennid.velmo.desktop";
    write(file, desktop_entry_text(test_app(), c.path).value());
    // Needs desktop-file-validate on the PATH; without it the shell returns a non-zero status and
    // the test fails. The single quotes keep the shell from splitting the path.
    int status = std::system(fmt::format("desktop-file-validate '{}'", file.string()).c_str());
    EXPECT_EQ(status, 0) << read(file);
  }
}

TEST(DesktopEntry, SetsAndRemovesThePdfDefaultLeavingTheRestOfTheList) {
  const std::string other = "[Added Associations]\ntext/plain=gedit.desktop;\n";
  std::string set = with_default_application(other, kPdfMimeType, "com.quennid.velmo.desktop");
  // With no [Default Applications] section in the list, one is added at the end and the earlier
  // text stays byte for byte.
  EXPECT_EQ(set, other + "[Default Applications]\napplication/pdf=com.quennid.velmo.desktop\n");
  EXPECT_EQ(default_application(set, kPdfMimeType), "com.quennid.velmo.desktop");
  // Only the app's own line goes. The empty section header stays, and has_any_entry is what tells
  // such a list from one still in use.
  EXPECT_EQ(without_default_application(set, kPdfMimeType, "com.quennid.velmo.desktop"),
            other + "[Default Applications]\n");

  const std::string existing =
      "[Default Applications]\napplication/pdf=evince.desktop;\nimage/png=eog.desktop\n[Added Associations]\n";
  std::string replaced = with_default_application(existing, kPdfMimeType, "com.quennid.velmo.desktop");
  // The line is replaced where it stood, so the neighbouring image/png default and the following
  // section keep their places.
  EXPECT_EQ(replaced,
            "[Default Applications]\napplication/pdf=com.quennid.velmo.desktop\nimage/png=eog.desktop\n"
            "[Added Associations]\n");
  EXPECT_EQ(default_application(existing, kPdfMimeType), "evince.desktop");
  // Someone else's default is not removed.
  EXPECT_EQ(without_default_application(existing, kPdfMimeType, "com.quennid.velmo.desktop"), existing);
  // Headers and blank lines do not count as entries.
  EXPECT_FALSE(has_any_entry("[Default Applications]\n\n"));
  EXPECT_TRUE(has_any_entry(existing));
}

TEST(Install, InstallsEverythingAndTheUninstallLeavesTheHomeAsItWas) {
  Home home;
  TempDir dir;
  std::string payload = small_payload(dir);
  write(home.home / ".bashrc", "# mine\n");
  auto before = snapshot(home.home);

  // Spaces, non-ASCII letters and double quotes make the path go through the escaping of both the
  // menu entry and the JSON record. The folder lies outside the home, so snapshots of the home do
  // not cover it.
  const fs::path folder = home.dir.path / "My Apps «Ünï» \"q\"" / "Velmo";
  auto installed = install_app({test_app(), bytes(payload), folder, home.env});
  ASSERT_TRUE(installed.has_value()) << installed.error().text;
  EXPECT_EQ(*installed, folder / "velmo");
  EXPECT_EQ(read(folder / "velmo"), "#!/bin/sh\necho velmo\n");

  const fs::path desktop = home.data() / "applications/com.quennid.velmo.desktop";
  EXPECT_EQ(std::system(fmt::format("desktop-file-validate '{}'", desktop.string()).c_str()), 0);
  EXPECT_EQ(default_application(read(home.data() / "applications/mimeapps.list"), kPdfMimeType),
            "com.quennid.velmo.desktop");
  EXPECT_TRUE(fs::is_regular_file(home.data() / "icons/hicolor/scalable/apps/com.quennid.velmo.svg"));
  auto entry = nlohmann::json::parse(read(home.data() / "tallox/uninstall/Velmo.json"));
  // After JSON decoding the value is the plain path between double quotes; the quotes inside the
  // folder name are not escaped a second time.
  EXPECT_EQ(entry["DisplayIcon"], "\"" + (folder / "velmo").string() + "\"");
  EXPECT_EQ(entry["DisplayVersion"], "0.2.1");
  // No work files are left beside the install folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.parent_path()), fs::directory_iterator()), 1);

  // Again into the same folder: replaced, nothing doubled.
  TempDir second;
  ASSERT_TRUE(install_app({test_app(), bytes(small_payload(second, "#!/bin/sh\necho new\n")), folder, home.env}));
  EXPECT_EQ(read(folder / "velmo"), "#!/bin/sh\necho new\n");

  // An update without a folder replaces this install rather than adding one.
  TempDir third;
  ASSERT_TRUE(install_app({test_app(), bytes(small_payload(third, "#!/bin/sh\necho update\n")), std::nullopt, home.env}));
  EXPECT_EQ(read(folder / "velmo"), "#!/bin/sh\necho update\n");
  // The default folder for this name must not appear, because the update found the earlier
  // install's folder.
  EXPECT_FALSE(fs::exists(home.data() / "Velmo"));

  ASSERT_TRUE(uninstall_app(folder, home.env).has_value());
  // The parent did not exist before the install either, so it has to go along with the install
  // folder.
  EXPECT_FALSE(fs::exists(folder.parent_path()));
  EXPECT_EQ(snapshot(home.home), before);
}

TEST(Install, TheUninstallRemovesWhatWasInstalledAndKeepsWhatTheUserPutThere) {
  Home home;
  TempDir dir;
  auto before = snapshot(home.home);
  const fs::path folder = home.data() / "Velmo";
  ASSERT_TRUE(install_app({test_app(), bytes(small_payload(dir)), std::nullopt, home.env}));
  // The install's lock goes with it.
  EXPECT_TRUE(fs::is_empty(home.runtime));
  write(folder / "my notes.txt", "mine");
  write(folder / "pdfium" / "my plug-in.so", "also mine");
  fs::create_directories(folder / "empty of mine");
  // A folder of the install that the user turned into a link is not followed.
  const fs::path elsewhere = dir.path / "elsewhere";
  // Has the same name as an installed file, so a removal that followed the link would delete this
  // one.
  write(elsewhere / "libpdfium.so", "not the app's");
  write(folder / "pdfium-moved" / "keep.txt", "x");
  // The manifest still lists pdfium/libpdfium.so, but the real file now lies under a path it does
  // not list. It therefore counts as the user's and is kept.
  fs::rename(folder / "pdfium", folder / "pdfium-moved" / "pdfium");
  // remove_installed opens parent folders with O_NOFOLLOW, so nothing behind this link is reached.
  // Removing the link itself as a folder fails too, so it shows up among what is kept.
  fs::create_directory_symlink(elsewhere, folder / "pdfium");

  auto removed = uninstall_app(folder, home.env);
  ASSERT_TRUE(removed.has_value()) << removed.error();
  // Folders are named only when empty: pdfium-moved appears through its files, while "empty of
  // mine" appears itself.
  const std::vector<std::string> kept = {"empty of mine", "pdfium", "pdfium-moved/keep.txt",
                                         "pdfium-moved/pdfium/libpdfium.so", "pdfium-moved/pdfium/my plug-in.so",
                                         "my notes.txt"};
  std::vector<std::string> expected = kept;
  // uninstall_app reports in byte order, in which "my notes.txt" comes before "pdfium".
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed->kept, expected);
  EXPECT_EQ(read(folder / "my notes.txt"), "mine");
  EXPECT_EQ(read(elsewhere / "libpdfium.so"), "not the app's");
  // symlink_status looks at the link itself. With velmo gone, a leftover velmo-link would dangle,
  // and a plain exists() would report it as absent.
  for (const char* installed : {"velmo", "velmo-link", "icon.svg", "uninstall", ".tallox-install.json"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / installed))) << installed;
  EXPECT_FALSE(fs::exists(home.data() / "applications/com.quennid.velmo.desktop"));
  EXPECT_TRUE(fs::is_empty(home.runtime));
  EXPECT_EQ(kept_text(folder, {"my notes.txt", "pdfium"}),
            folder.string() + " was kept: it holds what was not installed there (my notes.txt, pdfium).");

  // The folders that hold the kept files stayed; without the user's files
  // the next uninstall takes every folder the install made.
  remove_tree(folder);
  // These two folders outlive the first uninstall because they held the kept files. The second
  // install finds them already there, so its uninstall leaves them and the last snapshot is
  // compared with this same map.
  before[".local"] = before[".local/share"] = "/";
  EXPECT_EQ(snapshot(home.home), before);
  TempDir again;
  ASSERT_TRUE(install_app({test_app(), bytes(small_payload(again)), std::nullopt, home.env}));
  removed = uninstall_app(folder, home.env);
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_TRUE(removed->kept.empty());
  EXPECT_EQ(snapshot(home.home), before);
}

TEST(Install, TwoAppsRemovedInEitherOrderLeaveTheHomeAsItWas) {
  for (const bool first_installed_goes_first : {true, false}) {
    Home home;
    TempDir velmo_dir, ostrane_dir;
    auto before = snapshot(home.home);
    // The first install makes this folder and the second finds it there. If the first app is
    // removed first, the folder still holds the other one, so the later uninstall has to take it.
    const fs::path apps = home.home / "Apps";
    ASSERT_TRUE(install_app({other_test_app(), bytes(small_payload(ostrane_dir, "#!/bin/sh\n", "ostrane")),
                             apps / "Ostrane", home.env}));
    ASSERT_TRUE(install_app({test_app(), bytes(small_payload(velmo_dir)), apps / "Velmo", home.env}));
    std::vector<fs::path> order = {apps / "Ostrane", apps / "Velmo"};
    if (!first_installed_goes_first) std::swap(order[0], order[1]);
    for (const fs::path& folder : order) {
      auto removed = uninstall_app(folder, home.env);
      ASSERT_TRUE(removed.has_value()) << removed.error();
      EXPECT_TRUE(removed->kept.empty()) << folder;
    }
    EXPECT_EQ(snapshot(home.home), before) << (first_installed_goes_first ? "first installed first" : "last first");
    EXPECT_TRUE(fs::is_empty(home.runtime));
  }
}

TEST(Install, KeepsTheUsersOwnPdfDefault) {
  Home home;
  TempDir dir;
  // The user's choice is in .config, whereas the installer writes its default to the list in the
  // data folder.
  write(home.home / ".config/mimeapps.list", "[Default Applications]\napplication/pdf=evince.desktop\n");
  ASSERT_TRUE(install_app({test_app(), bytes(small_payload(dir)), std::nullopt, home.env}));
  EXPECT_TRUE(fs::exists(home.data() / "Velmo/velmo"));
  // The install itself succeeds; it just writes no list of its own that would compete with the
  // user's.
  EXPECT_FALSE(fs::exists(home.data() / "applications/mimeapps.list"));
}

TEST(Install, AFailedInstallChangesNothingAndKeepsTheEarlierVersion) {
  Home home;
  TempDir dir;
  std::string payload = small_payload(dir);
  const fs::path folder = home.data() / "Velmo";
  ASSERT_TRUE(install_app({test_app(), bytes(payload), std::nullopt, home.env}));
  auto installed = snapshot(home.home);

  std::string damaged = payload;
  damaged[damaged.size() / 2] ^= 1;
  auto result = install_app({test_app(), bytes(damaged), std::nullopt, home.env});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().exit_code, kExitDamaged);
  EXPECT_EQ(snapshot(home.home), installed);

  // A second installer of the same app while one runs.
  {
    // Has to be the same path install_app uses, with the user id and the app id in it, or the two
    // would not meet on one lock.
    const auto lock_path = home.runtime / fmt::format("tallox-install-{}-com.quennid.velmo.lock", ::getuid());
    // flock belongs to the open file description, so a second open conflicts even within this
    // process. Closing the descriptor at the end of the block releases the lock.
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT, 0600));
    ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
    auto busy = install_app({test_app(), bytes(payload), std::nullopt, home.env});
    ASSERT_FALSE(busy.has_value());
    EXPECT_EQ(busy.error().text, "Another installation of Velmo is running. Wait until it has finished.");
  }
  EXPECT_EQ(snapshot(home.home), installed);

  // A tree without its icon fails after the menu entry was rewritten for
  // the other folder: the entry is put back and the earlier install runs.
  const fs::path bad_tree = dir.path / "bad";
  write(bad_tree / "velmo", "#!/bin/sh\n", 0755);
  std::string bad = pack_tree(bad_tree, 3).value();
  // The folder is a new one, so the matching snapshot below also shows that neither "Other" nor
  // anything in it was left behind.
  auto failed = install_app({test_app(), bytes(bad), home.home / "Other" / "Velmo", home.env});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(snapshot(home.home), installed);
  EXPECT_EQ(read(folder / "velmo"), "#!/bin/sh\necho velmo\n");
}

TEST(Install, RefusesFoldersItMustNotUse) {
  Home home;
  TempDir dir;
  std::string payload = small_payload(dir);
  write(home.home / "a-file", "x");
  write(home.home / "Documents/thesis.txt", "mine");
  auto before = snapshot(home.home);
  // `says` is only a part of the expected message. The second case has the file as a parent of the
  // folder, and below /proc no user, not even root, can create a folder.
  struct Case {
    fs::path folder;
    std::string says;
  } cases[] = {
      {home.home / "a-file", "is a file, not a folder"},
      {home.home / "a-file" / "Velmo", "is a file, not a folder"},
      {home.home / "Documents", "already holds files that are not an installation of Velmo"},
      {"/proc/tallox-read-only/Velmo", "/proc/tallox-read-only"},
      {"relative/Velmo", "full path"},
  };
  for (const auto& c : cases) {
    auto result = install_app({test_app(), bytes(payload), c.folder, home.env});
    ASSERT_FALSE(result.has_value()) << c.folder;
    EXPECT_NE(result.error().text.find(c.says), std::string::npos) << result.error().text;
    // Compared after every case, so a refusal that leaves something behind is reported with its
    // own folder and not with a later one.
    EXPECT_EQ(snapshot(home.home), before) << c.folder;
  }
}

}  // namespace
}  // namespace tallox::installer
