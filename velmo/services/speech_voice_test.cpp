/*
 * Tests the tag and PATH helpers directly, and speaking itself against a shell script that takes
 * espeak-ng's place on PATH. The script leaves a record file, which shows what reached the child
 * and also signals that it has started. Its pause and exit code let the tests stop a running voice
 * and provoke a failure.
 */
#include "velmo/services/speech_voice.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "velmo/base/shell_test_util.h"

namespace velmo::shell {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// A stand-in espeak-ng first on PATH: it records its arguments, one per line,
// then what it read on standard input; `pause` seconds pass before it ends.
class FakeEspeak {
 public:
  explicit FakeEspeak(int pause = 0, int exit_code = 0)
      : record_(dir_ / "record"),
        path_("PATH", dir_.path().string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")) {
    const fs::path script = dir_ / "espeak-ng";
    // The braces send the arguments, a "--" line and all of standard input to one file, so the
    // record keeps the two sources apart.
    write_file(script, "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf -- '--\\n'; cat; } > '" +
                           record_.string() + "'\nsleep " + std::to_string(pause) + "\nexit " +
                           std::to_string(exit_code) + "\n");
    ::chmod(script.c_str(), 0755);
  }
  std::string record() const { return read_file(record_); }
  const TempDir& dir() const { return dir_; }

 private:
  // Declaration order matters: the record path and the new PATH are both built from this folder.
  TempDir dir_;
  fs::path record_;
  ScopedEnv path_;
};

TEST(SpeechVoice, VoicesComeFromLanguageTagsAndNothingElseReachesTheCommandLine) {
  // "de-CH-1996" falls back because a second hyphen is refused, "en-" because nothing follows the
  // hyphen.
  const struct {
    const char* tag;
    const char* voice;
  } cases[] = {
      {"en", "en"},       {"en-GB", "en-gb"},  {"pt_BR", "pt-br"}, {"fil", "fil"}, {"de-CH-1996", "en"},
      {"", "en"},         {"e", "en"},         {"--help", "en"},   {"en-", "en"},  {"en us", "en"},
      {"zh-Hant", "zh-hant"}, {"-v", "en"},    {"engl", "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(espeak_voice(c.tag), c.voice) << c.tag;
  EXPECT_EQ(espeak_arguments("fr-FR"), (std::vector<std::string>{"espeak-ng", "--stdin", "-v", "fr-fr"}));
}

TEST(SpeechVoice, FindsTheProgramOnlyInNamedFoldersOfThePath) {
  TempDir dir;
  const fs::path program = dir / "espeak-ng";
  write_file(program, "#!/bin/sh\n");
  EXPECT_FALSE(program_on_path("espeak-ng", dir.path().string()));  // not executable yet
  ::chmod(program.c_str(), 0755);
  // The empty entry between the two colons is passed over and the search goes on to the last
  // folder.
  EXPECT_EQ(program_on_path("espeak-ng", "/nowhere::" + dir.path().string()), program);
  EXPECT_FALSE(program_on_path("espeak-ng", std::nullopt));
  EXPECT_FALSE(program_on_path("espeak-ng", ":"));
}

TEST(SpeechVoice, TheTextGoesOnStandardInputAndIsNeverRunByAShell) {
  FakeEspeak fake;
  SpeechVoice voice;
  const std::string text = "Sheet A-101 $(touch pwned) -v xx; `id`";
  ASSERT_TRUE(voice.speak(text, "en-GB"));
  EXPECT_EQ(fake.record(), "--stdin\n-v\nen-gb\n--\n" + text);
  EXPECT_FALSE(fs::exists(fake.dir() / "pwned"));
}

TEST(SpeechVoice, StoppingEndsTheVoiceAtOnceAndCountsAsSpoken) {
  // The script would run for 30 seconds, so finishing within the 10 second limit below shows that
  // stop() ended it.
  FakeEspeak fake(30);
  SpeechVoice voice;
  auto speaking = std::async(std::launch::async, [&] { return voice.speak("A long page.", "en"); });
  // Stop only once the voice has started.
  while (!fs::exists(fake.dir() / "record")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The record can appear before speak() has stored the pid. stop() then waits for the lock that
  // speak() holds over the spawn, so it still finds the child.
  voice.stop();
  ASSERT_EQ(speaking.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(speaking.get());
}

TEST(SpeechVoice, AFailingOrMissingVoiceIsAnError) {
  {
    FakeEspeak fake(0, 3);
    SpeechVoice voice;
    const auto spoken = voice.speak("Hello.", "en");
    ASSERT_FALSE(spoken);
    EXPECT_EQ(spoken.error(), "espeak-ng could not read that aloud");
  }
  TempDir empty;
  // PATH is replaced rather than extended, so an espeak-ng installed on the machine is not found.
  ScopedEnv path("PATH", empty.path().string());
  SpeechVoice voice;
  const auto spoken = voice.speak("Hello.", "en");
  ASSERT_FALSE(spoken);
  EXPECT_EQ(spoken.error(), "espeak-ng is not installed");
}

}  // namespace
}  // namespace velmo::shell
