/*
 * Drives the settings functions against a real file in a temporary folder, with a fixed
 * environment so that the author does not depend on the machine. A test usually saves a patch or
 * writes raw bytes, then compares up to three views of the outcome: the returned map, the exact
 * bytes on disk and the preferences in memory. Others make the path unreadable or unwritable, or
 * save from two threads, to show that no stored key gets lost.
 */
#include "velmo/services/settings.h"

#include <thread>

#include <gtest/gtest.h>

#include "velmo/base/shell_test_util.h"

namespace velmo::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::fixed_env;
using testing::folder_entries;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Throws on malformed JSON or on anything but an object, so a mistyped test input ends the test
// instead of passing as empty settings.
SettingsMap map_of(const char* text) { return json::parse(text).get<SettingsMap>(); }

// The app's settings as the commands see them, with a fixed environment.
struct Settings {
  // The order of the members matters: `file` is built from `dir`, and `prefs` from `env`.
  TempDir dir;
  SettingsFile file{settings_path_in(dir.path())};
  EnvLookup env = fixed_env({{"USERNAME", "jdoe"}, {"USER", "unix-jdoe"}});
  // Starts from an empty map, so the author is "jdoe" before the first save.
  SharedPrefs prefs{prefs_from_settings({}, env)};

  std::expected<SettingsMap, std::string> set(const char* patch) {
    return set_settings(file, prefs, map_of(patch), env);
  }
  std::string bytes() const { return read_file(file.path()); }
};

TEST(Settings, NoFileGivesOnlyTheAuthorAndWritesNothing) {
  Settings s;
  // USERNAME goes before USER, so "unix-jdoe" does not show up here.
  EXPECT_EQ(json(get_settings(s.file, s.prefs)), json::parse(R"({"author":"jdoe"})"));
  EXPECT_TRUE(folder_entries(s.dir.path()).empty());
}

TEST(Settings, SavedFileHasSortedKeysTwoSpaceIndentAndNoFinalNewline) {
  Settings s;
  const auto merged = s.set(R"({"b":1,"a":2})");
  ASSERT_TRUE(merged);
  EXPECT_EQ(s.bytes(), "{\n  \"a\": 2,\n  \"b\": 1\n}");
  EXPECT_EQ(json(*merged).dump(), R"({"a":2,"b":1})");
  // Also shows that "settings.json.tmp" is gone after a save.
  EXPECT_EQ(folder_entries(s.dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(Settings, EmptyPatchRewritesTheFileInNormalForm) {
  Settings s;
  write_file(s.file.path(), R"({"s":"Gr\u00f6\u00dfe \u0001 /","b":1,"a":[1,{},[]],"c":{},"f":0.1,"e":1e400})");
  // 1e400 does not fit a double: the file is damaged and the patch alone is kept.
  ASSERT_TRUE(s.set("{}"));
  // An empty object is written without any line break.
  EXPECT_EQ(s.bytes(), "{}");

  write_file(s.file.path(), R"({"s":"Gr\u00f6\u00dfe \u0001 /","b":1,"a":[1,{},[]],"c":{},"f":0.1})");
  const auto merged = s.set("{}");
  ASSERT_TRUE(merged);
  // Escaped letters come back as plain UTF-8, while the control character stays escaped and empty
  // containers stay on one line. The literal is split after \x9F because the following "e" is a
  // hex digit and would be read as part of the escape.
  EXPECT_EQ(s.bytes(),
            "{\n  \"a\": [\n    1,\n    {},\n    []\n  ],\n  \"b\": 1,\n  \"c\": {},\n  \"f\": 0.1,\n"
            "  \"s\": \"Gr\xC3\xB6\xC3\x9F" "e \\u0001 /\"\n}");
  EXPECT_EQ(merged->size(), 5u);
}

TEST(Settings, NullRemovesAKeyAndTheAuthorFallsBack) {
  Settings s;
  ASSERT_TRUE(s.set(R"({"author":"  Ann Lee  ","keep":true})"));
  // Trimming applies to the copy in memory only; the file and the page keep the spaces, as the
  // next check shows.
  EXPECT_EQ(s.prefs.get().author, "Ann Lee");
  EXPECT_EQ(json(get_settings(s.file, s.prefs))["author"], "  Ann Lee  ");

  // Removing a key that is not there is no error.
  const auto merged = s.set(R"({"author":null,"missing":null})");
  ASSERT_TRUE(merged);
  EXPECT_EQ(json(*merged).dump(), R"({"keep":true})");
  EXPECT_EQ(s.bytes(), "{\n  \"keep\": true\n}");
  EXPECT_EQ(s.prefs.get().author, "jdoe");
  EXPECT_EQ(json(get_settings(s.file, s.prefs)).dump(), R"({"author":"jdoe","keep":true})");
}

TEST(Settings, ValuesReplaceWholeWithoutMergingInside) {
  Settings s;
  ASSERT_TRUE(s.set(R"({"panel":{"open":true,"width":300}})"));
  // "open" disappears because the patch replaces the whole "panel" object; a caller must send
  // every inner value it wants to keep.
  const auto merged = s.set(R"({"panel":{"width":200}})");
  ASSERT_TRUE(merged);
  EXPECT_EQ(json(*merged).dump(), R"({"panel":{"width":200}})");
}

TEST(Settings, AuthorFallbacks) {
  const auto author = [](const char* settings, std::map<std::string, std::string> env) {
    return settings_author(map_of(settings), fixed_env(std::move(env)));
  };
  EXPECT_EQ(author(R"({"author":" Kim "})", {{"USERNAME", "jdoe"}}), "Kim");
  // U+3000, the ideographic space, counts as white space, so this author is empty after trimming.
  EXPECT_EQ(author(R"({"author":" \u3000 "})", {{"USERNAME", "jdoe"}}), "jdoe");
  EXPECT_EQ(author(R"({"author":42})", {{"USERNAME", " j doe "}}), " j doe ");  // the variable unchanged
  EXPECT_EQ(author(R"({})", {{"USER", "unix-jdoe"}}), "unix-jdoe");
  EXPECT_EQ(author(R"({})", {{"USERNAME", ""}, {"USER", "unix-jdoe"}}), "unix-jdoe");
  // The byte FF never occurs in UTF-8, and without USER only the fixed name is left.
  EXPECT_EQ(author(R"({})", {{"USERNAME", "\xFF"}}), "Reviewer");
  EXPECT_EQ(author(R"({})", {}), "Reviewer");
}

TEST(Settings, UnitsAndSwitchesReadExactValuesOnly) {
  struct Case {
    const char* settings;
    LengthUnit length;
    AreaUnit area;
  };
  // Wrong case ("CM"), a trailing space ("in2 ") and a list instead of a text each fall back to
  // the default unit.
  const std::vector<Case> cases = {
      {R"({})", LengthUnit::mm, AreaUnit::m2},
      {R"({"lengthUnit":"CM","areaUnit":"m2"})", LengthUnit::mm, AreaUnit::m2},
      {R"({"lengthUnit":"ftIn","areaUnit":"cm2"})", LengthUnit::ftIn, AreaUnit::cm2},
      {R"({"lengthUnit":"m","areaUnit":"mm2"})", LengthUnit::m, AreaUnit::mm2},
      {R"({"lengthUnit":"in","areaUnit":"ft2"})", LengthUnit::in, AreaUnit::ft2},
      {R"({"lengthUnit":["cm"],"areaUnit":"in2 "})", LengthUnit::mm, AreaUnit::m2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settings_units(map_of(c.settings)), std::make_pair(c.length, c.area)) << c.settings;

  EXPECT_TRUE(settings_check_updates(map_of(R"({})")));
  // Only a real false switches it off, so a value of the wrong type leaves the check on.
  EXPECT_TRUE(settings_check_updates(map_of(R"({"checkUpdates":"no"})")));
  EXPECT_TRUE(settings_check_updates(map_of(R"({"checkUpdates":0})")));
  EXPECT_FALSE(settings_check_updates(map_of(R"({"checkUpdates":false})")));
  EXPECT_TRUE(settings_lock_signatures(map_of(R"({"lockSignatures":null})")));
  EXPECT_FALSE(settings_lock_signatures(map_of(R"({"lockSignatures":false})")));
}

TEST(Settings, SetSettingsRefreshesPrefs) {
  Settings s;
  ASSERT_TRUE(s.set(R"({"author":"Kim","lengthUnit":"ft","areaUnit":"ft2"})"));
  EXPECT_EQ(s.prefs.get(), (Prefs{"Kim", LengthUnit::ft, AreaUnit::ft2}));
}

TEST(Settings, DamagedFilesReadAsEmptyAndAreReplacedByThePatch) {
  // In turn: a list, text after the object, a bare string, null, a byte that is not UTF-8, a
  // byte-order mark, a cut-off object and an empty file.
  const std::vector<std::string> damaged = {
      "[1,2]", R"({"a":1} x)", "\"text\"", "null", "{\"a\":\"\xFF\"}", "\xEF\xBB\xBF{\"a\":1}", "{\"a\":", "",
  };
  for (const auto& text : damaged) {
    Settings s;
    write_file(s.file.path(), text);
    EXPECT_TRUE(s.file.read().empty()) << text;
    ASSERT_TRUE(s.set(R"({"z":true})"));
    // Nothing of the damaged text survives: the saved file holds the patch alone.
    EXPECT_EQ(s.bytes(), "{\n  \"z\": true\n}") << text;
  }
}

TEST(Settings, FilesNestedPastTheReadersLimitReadAsEmpty) {
  // The outer object adds a level, so nested(127) is 128 levels deep and nested(129) is 130.
  const auto nested = [](std::size_t depth) {
    return "{\"recent\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"author\":\"Ann\"}";
  };
  Settings s;
  write_file(s.file.path(), nested(127));
  // Both "recent" and "author" are there, so the file was read in full.
  EXPECT_EQ(s.file.read().size(), 2u);
  // Deep enough to have ended the process on the stack when it was copied.
  for (std::size_t depth : {129u, 2'000'000u}) {
    write_file(s.file.path(), nested(depth));
    // The shallow "author" is lost as well: one value nested too deep makes the whole file count
    // as damaged.
    EXPECT_TRUE(s.file.read().empty()) << depth;
  }
}

TEST(Settings, LaterDuplicateKeyWins) {
  Settings s;
  write_file(s.file.path(), R"({"a":1,"a":2})");
  EXPECT_EQ(json(s.file.read()).dump(), R"({"a":2})");
}

TEST(Settings, UnreadableFileIsReportedAndKept) {
  Settings s;
  // The inner folder lets the test see later that the failed save left the path alone.
  fs::create_directories(s.file.path() / "inside");  // a folder cannot be read as a file
  EXPECT_EQ(load_settings(s.file.path()).error(),
            "cannot read the settings file " + s.file.path().string() + ": Is a directory");
  const auto saved = s.set(R"({"a":1})");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "cannot read the settings file " + s.file.path().string() + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(s.file.path() / "inside"));
  // Reading for the page hides the error and still supplies the author from memory.
  EXPECT_EQ(json(get_settings(s.file, s.prefs)).dump(), R"({"author":"jdoe"})");
}

TEST(Settings, FailedWriteGivesTheSystemTextAndKeepsPrefs) {
  TempDir dir;
  write_file(dir / "plain", "");
  // Loading treats this path as a missing file, so the save goes on to the write, and that is the
  // step that fails.
  SettingsFile file(settings_path_in(dir / "plain"));
  SharedPrefs prefs(Prefs{"before", LengthUnit::cm, AreaUnit::cm2});
  const auto saved = set_settings(file, prefs, map_of(R"({"author":"after"})"), fixed_env({}));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Not a directory");
  // The preferences are replaced only after a successful save, so "after" must not appear.
  EXPECT_EQ(prefs.get(), (Prefs{"before", LengthUnit::cm, AreaUnit::cm2}));
}

TEST(Settings, ConcurrentSavesKeepEveryKey) {
  Settings s;
  constexpr int kKeys = 20;
  // The two prefixes keep the writers' keys apart, so any key missing at the end was lost in a
  // merge.
  const auto writer = [&](const char* prefix) {
    for (int i = 0; i < kKeys; ++i) {
      SettingsMap patch;
      patch[prefix + std::to_string(i)] = i;
      ASSERT_TRUE(s.file.save_patch(patch));
    }
  };
  std::thread page(writer, "page");
  std::thread update_check(writer, "check");
  page.join();
  update_check.join();
  // Twenty keys from each thread make 40; a save working from an outdated map would leave fewer.
  EXPECT_EQ(s.file.read().size(), 2u * kKeys);
  EXPECT_EQ(folder_entries(s.dir.path()), std::vector<std::string>{"settings.json"});
}

}  // namespace
}  // namespace velmo::shell
