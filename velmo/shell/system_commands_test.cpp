/*
 * Tests the system commands at two levels: the plain functions directly, and the build_info and
 * perf_report bodies through call, which parses an argument text first. Commands get a CommandEnv
 * filled with only what the case needs, such as a fixed environment, a start time or a shell that
 * records its exit code. Log files live in scratch folders and are read back after the command
 * returns. The language test uses made-up model files but the system's own ISO 639 table, so it
 * needs iso-codes installed.
 */
#include "velmo/shell/system_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "velmo/shell/commands.h"
#include "velmo/base/json/parse.h"
#include "velmo/base/shell_test_util.h"

namespace {

using velmo::shell::CommandEnv;
using velmo::testing::fixed_env;
using velmo::testing::read_file;
using velmo::testing::TempDir;

// Runs a command body on an argument text, as the dispatcher does.
platform::Reply call(velmo::shell::commands::Body& body, CommandEnv& env, std::string_view args) {
  auto parsed = velmo::json::parse_strict(args);
  // Text that does not parse becomes an error reply, and the body is not run.
  if (!parsed) return platform::Reply::error(parsed.error());
  return body(env, *parsed);
}

platform::Reply perf_report(CommandEnv& env, std::string_view args) {
  return call(velmo::shell::commands::perf_report, env, args);
}

// The shell as far as the commands use it: it records the exit request.
class RecordingShell : public platform::Shell {
 public:
  void emit(std::string_view, std::string) override {}
  // Runs the task at once on the calling thread, so whatever a command posts has taken effect by
  // the time the command returns.
  void run_on_main(std::function<void()> task) override { task(); }
  void present_main_window() override {}
  void exit(int code) override { exit_code = code; }
  const platform::AppContext& context() const override { return context_; }
  // Stays empty until exit is called, which lets a test tell no exit from an exit with code 0.
  std::optional<int> exit_code;

 private:
  platform::AppContext context_;
};

TEST(BuildInfo, MembersInOrder) {
  CommandEnv env;
  env.version = "0.2.1";
  platform::Reply reply = call(velmo::shell::commands::build_info, env, "{}");
  EXPECT_EQ(reply.kind, platform::Reply::Kind::Json);
  // Compared as text, not as parsed JSON, because the member order is part of the check.
  EXPECT_EQ(reply.data, R"({"flavour":"direct","version":"0.2.1","updates":true})");
}

// A null detail and an empty one give the same line end: the second tab stays, so a line keeps its
// three fields.
TEST(PerfReport, LineFormat) {
  EXPECT_EQ(velmo::shell::perf_line("first-paint", 1234.56, std::nullopt), "first-paint\t1234.6\t\n");
  EXPECT_EQ(velmo::shell::perf_line("open", 7.04, "a.pdf 3 pages"), "open\t7.0\ta.pdf 3 pages\n");
  EXPECT_EQ(velmo::shell::perf_line("x", 0.0, ""), "x\t0.0\t\n");
}

TEST(PerfReport, EveryLineButThePagesStartTimesEndsARunThatAsksToEnd) {
  EXPECT_FALSE(velmo::shell::perf_line_ends_run("page-start"));
  // Near misses of the label, with a trailing space or a capital letter, count as other labels and
  // end the run.
  for (const char* label : {"first-paint", "boot", "page-start ", "", "Page-start"})
    EXPECT_TRUE(velmo::shell::perf_line_ends_run(label)) << label;
}

struct PerfCase {
  const char* name;
  std::string args;
  bool log_set;
  // Unset when there is no value, which differs from being set to a text other than 1.
  std::optional<std::string> exit_value;
  std::string line_start;  // expected log content before the time ("" = no line)
  std::string line_end;    // after the time
  bool exits;
};

TEST(PerfReport, LogsMeasuresAndExits) {
  // The exit value is not trimmed, so " 1" does not end the run, and without a log the switch has
  // no effect. The page-start row has both variables set and still must not exit.
  const PerfCase cases[] = {
      {"null detail", R"({"label":"boot","detail":null})", true, std::nullopt, "boot\t", "\t\n", false},
      {"detail", R"({"label":"open","detail":"3 pages"})", true, "1", "open\t", "\t3 pages\n", true},
      {"exit needs exactly 1", R"({"label":"a","detail":null})", true, " 1", "a\t", "\t\n", false},
      {"exit without log", R"({"label":"a","detail":null})", false, "1", "", "", false},
      {"the page's start times", R"({"label":"page-start","detail":"page=1.0ms"})", true, "1", "page-start\t",
       "\tpage=1.0ms\n", false},
  };
  for (const auto& c : cases) {
    // A new folder for each row, so that no row sees lines logged by an earlier one.
    TempDir dir;
    auto log = dir / "perf.log";
    std::map<std::string, std::string> vars;
    if (c.log_set) vars["VELMO_PERF_LOG"] = log.string();
    if (c.exit_value) vars["VELMO_PERF_EXIT"] = *c.exit_value;
    RecordingShell shell;
    CommandEnv env;
    env.env = fixed_env(vars);
    env.shell = &shell;
    // Puts the start two seconds back, so the reply must be at least 2000 ms without the test
    // having to wait.
    env.started = std::chrono::steady_clock::now() - std::chrono::seconds(2);

    platform::Reply reply = perf_report(env, c.args);
    // Stops here on an error reply, whose text would make the JSON parse below throw.
    ASSERT_EQ(reply.kind, platform::Reply::Kind::Json) << c.name << ": " << reply.data;
    double ms = nlohmann::json::parse(reply.data).get<double>();
    EXPECT_GE(ms, 2000.0) << c.name;
    // The -1 stands for an exit that was never asked for.
    EXPECT_EQ(shell.exit_code.value_or(-1), c.exits ? 0 : -1) << c.name;

    // A log that was never created counts as empty, which is what the row without a log expects.
    std::string written = std::filesystem::exists(log) ? read_file(log) : "";
    if (c.line_start.empty()) {
      EXPECT_EQ(written, "") << c.name;
      continue;
    }
    ASSERT_TRUE(written.starts_with(c.line_start) && written.ends_with(c.line_end)) << c.name << ": " << written;
    // Cuts out the part between the known start and end. For "boot\t2000.1\t\n" that is 13
    // characters less 5 and 2, leaving the 6 of the time.
    std::string time = written.substr(c.line_start.size(), written.size() - c.line_start.size() - c.line_end.size());
    // One decimal, and the same instant as the reply.
    ASSERT_GE(time.size(), 3u);
    // The length check above keeps this index in range: the shortest time, such as 0.0, has three
    // characters.
    EXPECT_EQ(time[time.size() - 2], '.') << time;
    // Rounding to one decimal moves the value by at most 0.05; the tiny extra allows for
    // floating-point error. A second clock reading for the log could drift further than that.
    EXPECT_NEAR(std::stod(time), ms, 0.05 + 1e-9) << c.name;
  }
}

TEST(PerfReport, AppendsAndSurvivesAnUnwritableLog) {
  TempDir dir;
  auto log = dir / "perf.log";
  CommandEnv env;
  env.env = fixed_env({{"VELMO_PERF_LOG", log.string()}});
  perf_report(env, R"({"label":"one","detail":null})");
  perf_report(env, R"({"label":"two","detail":null})");
  std::string written = read_file(log);
  EXPECT_TRUE(written.starts_with("one\t")) << written;
  // The line feed before the label shows that the second report began a new line after the first
  // instead of replacing it.
  EXPECT_NE(written.find("\ntwo\t"), std::string::npos) << written;

  // The parent folders do not exist, so the log cannot be opened; the command must still answer
  // with its measurement.
  env.env = fixed_env({{"VELMO_PERF_LOG", (dir / "no" / "such" / "folder.log").string()}});
  EXPECT_EQ(perf_report(env, R"({"label":"x","detail":null})").kind,
            platform::Reply::Kind::Json);
}

TEST(PerfReport, ArgumentErrorsNameCommandAndKey) {
  CommandEnv env;
  env.env = fixed_env({});
  // The error texts are compared whole, so a change of wording in the argument reader shows up
  // here.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"detail":null})", "command perf_report missing required key label"},
      // detail is text or null, never left out
      {R"({"label":"boot"})", "command perf_report missing required key detail"},
      {R"({"label":5,"detail":null})",
       "invalid args `label` for command `perf_report`: invalid type: integer `5`, expected a string"},
      {R"({"label":"a","detail":true})",
       "invalid args `detail` for command `perf_report`: invalid type: boolean `true`, expected a string"},
  };
  for (const auto& [args, text] : cases) {
    platform::Reply reply = perf_report(env, args);
    EXPECT_EQ(reply.kind, platform::Reply::Kind::Error) << args;
    EXPECT_EQ(reply.data, text);
  }
}

TEST(TestVariables, OnlyInTestModeAndOnlyWhenNotEmpty) {
  using velmo::shell::test_variable;
  // EMPTY is set to nothing and UNSET is left out; both must read as no value, even in test mode.
  auto env = fixed_env({{"VELMO_TEST_VIEW", "sheet-3"}, {"EMPTY", ""}});
  EXPECT_EQ(test_variable(true, env, "VELMO_TEST_VIEW"), "sheet-3");
  EXPECT_EQ(test_variable(false, env, "VELMO_TEST_VIEW"), std::nullopt);
  EXPECT_EQ(test_variable(true, env, "EMPTY"), std::nullopt);
  EXPECT_EQ(test_variable(true, env, "UNSET"), std::nullopt);
}

// The installed models' names against the system's ISO 639 table.
TEST(OcrLanguages, InstalledModelsTaggedAndNamedFromIsoCodes) {
  using velmo::shell::OcrLanguage;
  TempDir dir;
  // Only four of these should be listed. The osd and equ models are not languages, zzz is not in
  // the table, and fra.txt has the wrong ending.
  for (const char* name : {"eng.traineddata", "chi_sim.traineddata", "deu_latf.traineddata", "osd.traineddata",
                           "equ.traineddata", "zzz.traineddata", "fra.txt", "srp_latn.traineddata"})
    velmo::testing::write_file(dir / name, "x");
  // A folder with the model ending, which must not be listed either.
  std::filesystem::create_directories(dir / "script.traineddata");
  // The order follows the file names, chi_sim, deu_latf, eng, srp_latn, and not the tags; by tag,
  // zh-Hans would come last.
  const std::vector<OcrLanguage> expected = {
      {"zh-Hans", "Chinese (Simplified)"},
      {"de-Latf", "German (Fraktur)"},
      {"en", "English"},
      {"sr-Latn", "Serbian (Latin)"},
  };
  EXPECT_EQ(velmo::shell::ocr_languages_in(dir.path(), velmo::shell::kIso639Table), expected);
  EXPECT_TRUE(velmo::shell::ocr_languages_in(dir / "missing", velmo::shell::kIso639Table).empty());
  // Without the table no model can be tagged, so the list is empty even though the models are
  // there.
  EXPECT_TRUE(velmo::shell::ocr_languages_in(dir.path(), dir / "no-table.json").empty());
}

}  // namespace
