// The installer runner with stand-in installers (small shell programs that
// record their arguments and exit with a chosen code) and real uninstall
// entries in a private data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fmt/format.h>
#include <map>

#include "setup/installer/fs_util.h"
#include "setup/installer_runner.h"

namespace tallox::setup {
namespace {
namespace fs = std::filesystem;

// Every test builds its own: a fresh temporary root holds the data folder, the runtime folder and
// the file the installer script writes its arguments to. The two lambdas keep `this`, so a Places
// has to stay where it was constructed; a copy's runner would still read the first object's
// folders and bytes.
struct Places {
  fs::path root;
  fs::path data, runtime, record;
  std::string installer_bytes;
  RunnerPlaces runner;

  Places() {
    // mkdtemp writes the final name over the six X's, so it needs a writable buffer and not a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "tallox-runner-test-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    data = root / "data";
    runtime = root / "run";
    record = root / "args";
    fs::create_directories(data);
    fs::create_directories(runtime);
    // Any other variable reads as unset, so lookups through this function can't pick up the
    // settings of the user running the tests.
    runner.env = [this](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "XDG_DATA_HOME") return data.string();
      if (std::string_view(name) == "XDG_RUNTIME_DIR") return runtime.string();
      return std::nullopt;
    };
    // The span points into installer_bytes without a copy and is made at call time, so bytes set
    // between two runs are what the next run gets.
    runner.installer = [this](Product) -> std::optional<std::span<const std::byte>> {
      return std::as_bytes(std::span(installer_bytes.data(), installer_bytes.size()));
    };
  }
  ~Places() { installer::remove_tree(root); }

  // An installer that records its arguments, one a line, and runs `then`.
  void installer_that(const std::string& then) {
    // The arguments are recorded before `then` runs, so the record exists even when the script
    // fails or kills itself. `>` empties the file first, so it shows the latest run only, and one
    // line per argument reveals a path split at its space.
    installer_bytes = fmt::format("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '{}'\n{}\n",
                                  record.string(), then);
  }

  void entry(const std::string& json) {
    fs::create_directories(data / "tallox/uninstall");
    // ASSERT_TRUE returns from this helper only, not from the test that called it.
    ASSERT_TRUE(installer::replace_file(data / "tallox/uninstall/Velmo.json", json));
  }
  std::string program() {
    // The folder name has a space so that a path cut or quoted wrongly on its way shows up.
    fs::path p = root / "My Apps" / "Velmo" / "velmo";
    fs::create_directories(p.parent_path());
    (void)installer::replace_file(p, "#!/bin/sh\n", 0755);
    return p.string();
  }
  // Uses the runner's own env and pid, so it names the folder that run_installer worked in.
  bool work_folder_left() const { return fs::exists(work_folder(runner.env, runner.pid)); }
};

// Adds the outer quotes and escapes nothing, so callers write inner quotes and control characters
// as JSON escapes.
std::string json_string(const std::string& s) { return "\"" + s + "\""; }

TEST(InstallerRunner, RunsTheInstallerSilentlyIntoTheTestFolderAndFindsTheApp) {
  Places places;
  const std::string program = places.program();
  // After C++ and fmt unescaping the file reads {"DisplayIcon": "\"<program>\""}, so the parsed
  // value is the path inside one pair of quotes.
  places.entry(fmt::format("{{\"DisplayIcon\": \"\\\"{}\\\"\"}}", program));
  places.installer_that("exit 0");
  const std::string testdir = (places.root / "My Apps").string();
  auto result = run_installer(Product::Velmo, testdir, places.runner);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, program);
  // The app's display name is appended to the test folder, which gives the folder program() made.
  // The space in it arrives unquoted and within one argument.
  EXPECT_EQ(installer::read_whole_file(places.record).value(), "/S\n/D=" + testdir + "/Velmo\n");
  EXPECT_FALSE(places.work_folder_left());

  // Without a test folder: /S alone.
  ASSERT_TRUE(run_installer(Product::Velmo, std::nullopt, places.runner).has_value());
  EXPECT_EQ(installer::read_whole_file(places.record).value(), "/S\n");
}

TEST(InstallerRunner, TurnsEveryFailureIntoOneSentenceAndCleansUp) {
  Places places;
  const std::string program = places.program();
  // display_icon is raw JSON, so a case can hold a number such as 42. The first case has a usable
  // entry and still fails, because the exit code counts before the entry. Code 137 is 128 + 9, the
  // shell convention for a program ended by signal 9.
  struct Case {
    std::string installer;
    std::optional<std::string> display_icon;  // JSON value, none: no entry
    std::string message;
  } cases[] = {
      {"exit 1", json_string("\\\"" + program + "\\\""),
       "The Velmo installer stopped with code 1. If Velmo is open, close it and try again."},
      {"kill -9 $$", std::nullopt,
       "The Velmo installer stopped with code 137. If Velmo is open, close it and try again."},
      {"exit 0", json_string("\\\"" + program + "\\\",0"),
       "Velmo installed, but Tallox Setup couldn't find it afterwards."},
      {"exit 0", json_string(fs::path(program).parent_path().string()),
       "Velmo installed, but Tallox Setup couldn't find it afterwards."},
      {"exit 0", json_string(program + ".missing"), "Velmo installed, but Tallox Setup couldn't find it afterwards."},
      {"exit 0", "42", "Velmo installed, but Tallox Setup couldn't find it afterwards."},
      {"exit 0", std::nullopt, "Velmo installed, but Tallox Setup couldn't find it afterwards."},
  };
  for (const auto& c : cases) {
    places.installer_that(c.installer);
    std::error_code ignored;
    // Clears the entry of the case before; otherwise a case without one would be judged by its
    // predecessor's file.
    fs::remove(places.data / "tallox/uninstall/Velmo.json", ignored);
    if (c.display_icon) places.entry("{\"DisplayIcon\": " + *c.display_icon + "}");
    auto result = run_installer(Product::Velmo, std::nullopt, places.runner);
    ASSERT_FALSE(result.has_value()) << c.installer;
    EXPECT_EQ(result.error(), c.message);
    EXPECT_FALSE(places.work_folder_left()) << c.message;
  }

  // An installer that is no program.
  places.installer_bytes = "not a program";
  // The bytes have neither a "#!" line nor an executable header, so the system refuses to start
  // them with ENOEXEC, and its text ends the message.
  auto not_a_program = run_installer(Product::Velmo, std::nullopt, places.runner);
  EXPECT_EQ(not_a_program.error(), "Couldn't start the Velmo installer: Exec format error");
  EXPECT_FALSE(places.work_folder_left());

  // A setup that carries no installer for the app.
  places.runner.installer = [](Product) { return std::optional<std::span<const std::byte>>(); };
  // nullopt from the lookup means there is nothing to unpack, which gets a sentence of its own
  // instead of a system error text.
  EXPECT_EQ(run_installer(Product::Ostrane, std::nullopt, places.runner).error(),
            "Couldn't unpack Ostrane: this setup doesn't carry its installer");
  EXPECT_FALSE(places.work_folder_left());
}

TEST(InstallerRunner, AWorkFolderThatCannotBeMadeStartsNothing) {
  Places places;
  places.installer_that("exit 0");
  // A regular file stands where the runtime folder should be, so making a folder beneath it fails
  // with ENOTDIR.
  ASSERT_TRUE(installer::replace_file(places.root / "a-file", "x"));
  places.runner.env = [&](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "XDG_RUNTIME_DIR") return (places.root / "a-file").string();
    return std::nullopt;
  };
  auto result = run_installer(Product::Velmo, std::nullopt, places.runner);
  EXPECT_EQ(result.error(), "Couldn't unpack Velmo: Not a directory");
  // The script would have created the record first thing, so its absence proves that the installer
  // never ran.
  EXPECT_FALSE(fs::exists(places.record));

  // A work folder of the same name that someone else owns is not used.
  if (::getuid() == 0) {
    // Needs root, as an ordinary user can't give a folder to another owner. A second Places
    // supplies a working runtime folder, so ownership is the only obstacle.
    Places other;
    other.installer_that("exit 0");
    const fs::path taken = work_folder(other.runner.env, other.runner.pid);
    fs::create_directories(taken);
    // Any uid other than the running one, 0, would do.
    ASSERT_EQ(::chown(taken.c_str(), 12345, 12345), 0);
    EXPECT_EQ(run_installer(Product::Velmo, std::nullopt, other.runner).error(), "Couldn't unpack Velmo: File exists");
    EXPECT_FALSE(fs::exists(other.record));
  }
}

TEST(InstalledApp, TakesTheProgramFromDisplayIconWithoutQuotesAndSpace) {
  Places places;
  const std::string program = places.program();
  // Maps the raw JSON value to whether the program should be found. The third value mixes spaces,
  // doubled quotes and a tab, so trimming has to go on until neither kind is left. With ",0" at
  // the end the last character is a digit, so the closing quote stays and no such file exists.
  const std::map<std::string, bool> values = {
      {json_string(program), true},
      {json_string("\\\"" + program + "\\\""), true},
      {json_string("  \\\"\\\"" + program + "\\\"\\t"), true},
      {json_string("\\u00a0" + program + "\\u3000"), true},
      {json_string("\\\"" + program + "\\\",0"), false},
      {json_string("\\\" " + program + "\\\""), false},  // space inside the quotes stays
      {json_string(""), false},
      {"null", false},
  };
  for (const auto& [value, found] : values) {
    // Each pass overwrites the same entry file, so the map's sorted order makes no difference.
    places.entry("{\"DisplayIcon\": " + value + "}");
    auto got = find_installed_app(Product::Velmo, places.runner.env);
    EXPECT_EQ(got.has_value(), found) << value;
    if (found) EXPECT_EQ(*got, program);
  }
  places.entry("not json");
  EXPECT_FALSE(find_installed_app(Product::Velmo, places.runner.env));
  // Only Velmo.json was ever written, so this covers a product with no entry at all.
  EXPECT_FALSE(find_installed_app(Product::Ostrane, places.runner.env));
}

}  // namespace
}  // namespace tallox::setup
