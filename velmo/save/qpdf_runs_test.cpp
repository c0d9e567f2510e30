#include "velmo/save/qpdf_runs.h"

#include <gtest/gtest.h>

#include "velmo/save/save_test_support.h"

namespace velmo::pdf {
namespace {

using namespace testing;
using Lines = std::vector<std::string>;

// Leaves the permission flags at their defaults. The step cases below depend on those: an
// untouched value must yield --print=full, --extract=y and --modify=all.
Security security(std::string user, std::string owner) {
  Security s;
  s.userPassword = std::move(user);
  s.ownerPassword = std::move(owner);
  return s;
}

TEST(QpdfArgs, PermissionsPickTheirWords) {
  struct Case {
    bool print, copy, edit, comments, forms;
    Lines words;
  };
  // Three flags feed the single --modify word. With edit off, comments and forms together give
  // annotate, forms alone gives form, and none of the three gives none.
  const std::vector<Case> cases = {
      {true, true, true, false, false, {"--print=full", "--extract=y", "--modify=all"}},
      {false, false, false, true, true, {"--print=none", "--extract=n", "--modify=annotate"}},
      {true, false, false, false, true, {"--print=full", "--extract=n", "--modify=form"}},
      {false, true, false, false, false, {"--print=none", "--extract=y", "--modify=none"}},
  };
  for (const Case& c : cases) {
    Security s = security("u", "o");
    s.allowPrint = c.print;
    s.allowCopy = c.copy;
    s.allowEdit = c.edit;
    s.allowComments = c.comments;
    s.allowForms = c.forms;
    // The passwords are positional, user before owner, followed by the key length in bits.
    Lines expected = {"--encrypt", "u", "o", "256"};
    expected.insert(expected.end(), c.words.begin(), c.words.end());
    // The "--" closes the encryption options; without it qpdf would read the file names as more of
    // them.
    expected.insert(expected.end(), {"--", "in", "out"});
    EXPECT_EQ(set_protection_args(std::nullopt, s, "in", "out"), expected);
  }
}

TEST(QpdfArgs, PasswordArgumentOnlyWhenKnownAndNotEmpty) {
  EXPECT_EQ(clean_up_args(std::nullopt, "a", "b"), (Lines{"--remove-unreferenced-resources=yes", "a", "b"}));
  // An optional holding an empty string must give the same list as no optional value at all.
  EXPECT_EQ(clean_up_args(std::string(), "a", "b"), (Lines{"--remove-unreferenced-resources=yes", "a", "b"}));
  EXPECT_EQ(remove_protection_args(std::string("pw"), "a", "b"), (Lines{"--password=pw", "--decrypt", "a", "b"}));
}

TEST(QpdfArgs, FirstThreeLinesOfStandardError) {
  // The carriage return must vanish rather than end up inside the joined text, and the fourth line
  // is dropped.
  EXPECT_EQ(first_three_lines("one\r\ntwo\nthree\nfour\n"), "one two three");
  EXPECT_EQ(first_three_lines("only"), "only");
  // The final line feed ends line two and does not open an empty third one, which would leave a
  // trailing space.
  EXPECT_EQ(first_three_lines("a\nb\n"), "a b");
  EXPECT_EQ(first_three_lines(""), "");
  // A lone 0xFF byte is never valid UTF-8, so it becomes U+FFFD, whose encoding is EF BF BD.
  EXPECT_EQ(first_three_lines("bad \xff byte\n"), "bad \xEF\xBF\xBD byte");
}

TEST(QpdfArgs, StepFileReplacesTheTemporaryExtension) {
  // Only the last extension goes; ".pdf" stays in the name.
  EXPECT_EQ(step_path_for("/x/Site.pdf.velmo-tmp"), fs::path("/x/Site.pdf.velmo-step"));
}

// One row of the step table, with one argument list per expected run, in running order.
// Placeholders are matched as whole arguments, so a password of exactly "T" or "S" in a row would
// be replaced by a path.
struct StepCase {
  std::string name;
  SecurityPlan plan;
  std::optional<Optimize> optimize;
  bool prune;
  std::optional<std::string> password;
  std::vector<Lines> runs;  // "T" and "S" stand for the temporary and step paths
};

SecurityPlan set_plan(Security s) { return SecurityPlan{SecurityPlan::Kind::set, std::move(s)}; }

// The rows fix the order of the runs and the password each one opens with. Protection changes come
// first and compression second, and the clean-up run appears only when neither of them is asked
// for.
TEST(QpdfSteps, StandInSeesTheExactArgumentListsOnStandardInput) {
  // The compression list already drops unreferenced resources, which is why the first row sets
  // prune and still expects a single run.
  const Lines compress = {"--object-streams=generate", "--compress-streams=y", "--recompress-flate",
                          "--compression-level=9", "--remove-unreferenced-resources=yes"};
  // Joins the options before the shared compression list, that list, and what follows it. The head
  // is taken by value, so appending to it leaves the caller's list alone.
  auto with = [](Lines head, const Lines& middle, Lines tail) {
    head.insert(head.end(), middle.begin(), middle.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // The first run writes "user" as the owner password too, so the compression run after it must
  // open the file with --password=user.
  Security empty_owner = security("user", "");
  Security empty_user = security("", "owner");
  empty_user.allowEdit = false;
  empty_user.allowComments = false;
  empty_user.allowForms = true;
  const std::vector<StepCase> cases = {
      {"keep, compress and linearise, prune", {}, Optimize{true}, true, std::nullopt,
       {with({}, compress, {"--linearize", "T", "S"})}},
      {"keep, compress without linearising, open password", {}, Optimize{false}, false, "open",
       {with({"--password=open"}, compress, {"T", "S"})}},
      {"keep and prune: the clean-up run", {}, std::nullopt, true, "open",
       {{"--password=open", "--remove-unreferenced-resources=yes", "T", "S"}}},
      {"remove, then compress without a password", {SecurityPlan::Kind::remove, {}}, Optimize{false}, false, "open",
       {{"--password=open", "--decrypt", "T", "S"}, with({}, compress, {"T", "S"})}},
      {"remove and prune: no clean-up", {SecurityPlan::Kind::remove, {}}, std::nullopt, true, std::nullopt,
       {{"--decrypt", "T", "S"}}},
      {"set with an empty owner password: the user password serves twice", set_plan(empty_owner), Optimize{false},
       false, std::nullopt,
       {{"--encrypt", "user", "user", "256", "--print=full", "--extract=y", "--modify=all", "--", "T", "S"},
        with({"--password=user"}, compress, {"T", "S"})}},
      {"set with an empty user password", set_plan(empty_user), std::nullopt, false, std::string(),
       {{"--encrypt", "", "owner", "256", "--print=full", "--extract=y", "--modify=form", "--", "T", "S"}}},
      {"set with two passwords, then compress with the owner's", set_plan(security("u", "o")), Optimize{true}, false,
       std::nullopt,
       {{"--encrypt", "u", "o", "256", "--print=full", "--extract=y", "--modify=all", "--", "T", "S"},
        with({"--password=o"}, compress, {"--linearize", "T", "S"})}},
  };
  // Every case uses the same directory name, so fresh_dir has to clear the previous case's record
  // or the comparison would count old runs.
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = fresh_dir("steps");
    const fs::path qpdf = stand_in_qpdf(dir);
    const fs::path temp = dir / "Site.pdf.velmo-tmp";
    spit(temp, small_pdf());
    ASSERT_TRUE(run_qpdf_steps(qpdf, temp, c.plan, c.optimize, c.prune, c.password));
    std::vector<Lines> expected;
    // Each run is copied because the table is const and the placeholders are overwritten with real
    // paths.
    for (Lines run : c.runs) {
      for (std::string& a : run) {
        if (a == "T") a = temp.string();
        if (a == "S") a = step_path_for(temp).string();
      }
      expected.push_back(run);
    }
    EXPECT_EQ(recorded_runs(dir), expected);
    // Nothing but "@-" on the command line.
    std::string argv = slurp(dir / "qpdf.argv");
    // Each start of the program adds one "@-" line. The rows hold one or two runs, so these two
    // strings cover them; a row with three would need another.
    EXPECT_EQ(argv, std::string(expected.size() == 2 ? "@-\n@-\n" : "@-\n"));
    EXPECT_FALSE(fs::exists(step_path_for(temp)));
    EXPECT_EQ(slurp(temp), small_pdf());
  }
}

TEST(QpdfSteps, NothingToDoRunsNothingEvenWithoutQpdf) {
  const fs::path dir = fresh_dir("none");
  // The temporary file was never created, and a password alone asks for no run, so success here
  // shows that nothing was touched.
  EXPECT_TRUE(run_qpdf_steps(std::nullopt, dir / "x.pdf.velmo-tmp", {}, std::nullopt, false, "pw"));
}

TEST(QpdfSteps, MissingQpdfIsNamed) {
  const fs::path dir = fresh_dir("missing");
  // Compression asks for a run, so the absent program matters here. The temporary file is absent
  // too, yet the error must be about qpdf.
  auto r = run_qpdf_steps(std::nullopt, dir / "x.pdf.velmo-tmp", {}, Optimize{false}, false, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "qpdf is missing from this install");
}

TEST(QpdfSteps, ExitCodesAndTheirTexts) {
  struct Case {
    int code;
    std::string err;
    bool ok;
    std::string text;
  };
  // A failure with nothing on standard error gives an empty text, so callers must test the result
  // itself and not whether the message is empty.
  const std::vector<Case> cases = {
      {3, "WARNING: something\n", true, ""},
      {2, "first\r\nsecond\nthird\nfourth\n", false, "first second third"},
      {2, "", false, ""},
      {1, "only line", false, "only line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const fs::path dir = fresh_dir("codes");
    const fs::path qpdf = stand_in_qpdf(dir, c.code, c.err);
    const fs::path temp = dir / "Site.pdf.velmo-tmp";
    spit(temp, small_pdf());
    auto r = run_qpdf_steps(qpdf, temp, {}, Optimize{false}, false, std::nullopt);
    EXPECT_EQ(r.has_value(), c.ok);
    if (!r) {
      EXPECT_EQ(r.error(), c.text);
    }
    // Holds for failed runs as well as successful ones, so no step file is left beside the
    // document.
    EXPECT_FALSE(fs::exists(step_path_for(temp)));
    EXPECT_EQ(slurp(temp), small_pdf());  // a failed run leaves the temporary as it was
  }
}

TEST(QpdfSteps, ProgramThatCannotStart) {
  const fs::path dir = fresh_dir("nostart");
  auto r = run_hidden(dir / "no-such-program", {"x"});
  ASSERT_FALSE(r);
  // Only the prefix is compared; the rest of the message is left open.
  EXPECT_TRUE(r.error().starts_with("could not run qpdf: ")) << r.error();
}

// With one argument per line, the break would turn this password into two arguments,
// "--password=se" and "cret".
TEST(QpdfSteps, PasswordWithLineBreakIsRefusedWithoutNamingIt) {
  const fs::path dir = fresh_dir("linebreak");
  const fs::path qpdf = stand_in_qpdf(dir);
  auto r = run_hidden(qpdf, {"--password=se\ncret", "a", "b"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().find("cret"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "qpdf.argv"));
}

// The real qpdf: protection set, read with the user password, removed again,
// then compressed and linearised; each result passes qpdf's own check.
TEST(QpdfSteps, RealQpdfProtectsDecryptsAndCompresses) {
  const fs::path qpdf = "/usr/bin/qpdf";
  ASSERT_TRUE(fs::exists(qpdf));
  const fs::path dir = fresh_dir("real");
  const fs::path temp = dir / "Site.pdf.velmo-tmp";
  spit(temp, small_pdf());
  Security s = security("open sesame", "boss");
  // Becomes --print=none, which the --show-encryption query below must report as "not allowed".
  s.allowPrint = false;
  ASSERT_TRUE(run_qpdf_steps(qpdf, temp, set_plan(s), std::nullopt, false, std::nullopt));
  const std::string t = temp.string();
  EXPECT_NE(run_command("qpdf --check '" + t + "' >/dev/null 2>&1"), 0);  // needs the password now
  // The space in the password needs quotes for the shell here, while run_qpdf_steps hands it over
  // as part of one line.
  EXPECT_EQ(run_command("qpdf '--password=open sesame' --check '" + t + "' >/dev/null"), 0);
  EXPECT_EQ(run_command("qpdf '--password=boss' --show-encryption '" + t +
                        "' | grep -q 'print high resolution: not allowed'"),
            0);

  // The owner password opens the first run only. Its result is unprotected, so the compression run
  // that follows gets no password.
  ASSERT_TRUE(run_qpdf_steps(qpdf, temp, {SecurityPlan::Kind::remove, {}}, Optimize{true}, false, "boss"));
  EXPECT_EQ(run_command("qpdf --check '" + t + "' >/dev/null"), 0);
  EXPECT_EQ(run_command("qpdf --show-encryption '" + t + "' | grep -q 'File is not encrypted'"), 0);
  EXPECT_EQ(run_command("qpdf --check-linearization '" + t + "' >/dev/null"), 0);

  // With no protection change and no compression, prune alone starts the clean-up run on the file
  // just linearised.
  ASSERT_TRUE(run_qpdf_steps(qpdf, temp, {}, std::nullopt, true, std::nullopt));
  EXPECT_EQ(run_command("qpdf --check '" + t + "' >/dev/null"), 0);
}

// With a source, the first run reads it and its result becomes the
// temporary file; the runs after it read that file. The source stays as it was.
TEST(QpdfSteps, TheFirstRunReadsTheSourceWhenGivenOne) {
  const fs::path qpdf = "/usr/bin/qpdf";
  struct Case {
    const char* name;
    SecurityPlan plan;
    std::optional<Optimize> optimize;
    bool prune;
    const char* password;  // what opens the result
  };
  // Only the first row makes two runs, so it is the one where the second must read the temporary
  // file and not the source. The "remove" row decrypts a source that has no protection, which must
  // still produce a result.
  const Case cases[] = {
      {"protect, then compress", set_plan(security("open sesame", "boss")), Optimize{false}, false, "open sesame"},
      {"remove", {SecurityPlan::Kind::remove, {}}, std::nullopt, false, nullptr},
      {"compress", {}, Optimize{true}, false, nullptr},
      {"clean up", {}, std::nullopt, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = fresh_dir("source");
    const fs::path source = dir / "Site.pdf";
    const fs::path temp = dir / "Site.pdf.velmo-tmp";
    spit(source, small_pdf());
    // The temporary file does not exist yet; the first run's result has to create it.
    ASSERT_TRUE(run_qpdf_steps(qpdf, temp, step_path_for(temp), c.plan, c.optimize, c.prune, std::nullopt, source));
    EXPECT_EQ(slurp(source), small_pdf());
    EXPECT_FALSE(fs::exists(step_path_for(temp)));
    // The trailing space belongs to the password part, so the command stays well formed when there
    // is none.
    const std::string password = c.password ? "'--password=" + std::string(c.password) + "' " : "";
    EXPECT_EQ(run_command("qpdf " + password + "--check '" + temp.string() + "' >/dev/null"), 0);
    // Opening with the password does not by itself prove the file is protected; failing without it
    // does.
    if (c.password) {
      EXPECT_NE(run_command("qpdf --check '" + temp.string() + "' >/dev/null 2>&1"), 0);
    }
  }
}

TEST(QpdfSteps, RealQpdfFailureGivesItsFirstLines) {
  const fs::path dir = fresh_dir("realfail");
  const fs::path temp = dir / "Site.pdf.velmo-tmp";
  spit(temp, "this is no PDF at all");
  auto r = run_qpdf_steps(fs::path("/usr/bin/qpdf"), temp, {}, Optimize{false}, false, std::nullopt);
  ASSERT_FALSE(r);
  // The message is qpdf's own and names its input, which shows that the text came from the real
  // standard error.
  EXPECT_NE(r.error().find("Site.pdf.velmo-tmp"), std::string::npos) << r.error();
  EXPECT_EQ(r.error().find('\n'), std::string::npos);
  EXPECT_EQ(slurp(temp), "this is no PDF at all");
}

}  // namespace
}  // namespace velmo::pdf
