/*
 * Drives saves through a LocalEngine on real files and checks what is left on disk: the target,
 * the kept versions, and the temporary and step files that must be gone. A typical test writes a
 * PDF, opens it, sets the save plan straight on the session and saves, then reads the result back
 * through qpdf and a new open, so a save is not judged by its own report alone. The engines work
 * against a shared files folder and versions folder, so tests use their own file names and remove
 * leftovers where a count or a log depends on it. The qpdf command must be installed, as many
 * checks run it directly.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "ostrane/doc/kept_versions.h"
#include "ostrane/doc/save.h"
#include "ostrane/edit/edit_model_test_support.h"
#include "ostrane/pdf/engine/engine_test_support.h"

namespace ostrane::pdf::testing {
namespace {

using namespace std::chrono_literals;

// Counts the kept versions of `file` by their extension, compared exactly: the folder also holds
// source.txt, and a name ending in .PDF does not count either.
std::size_t version_files(const fs::path& file) {
  std::size_t n = 0;
  // With an error code the iterator of a folder that does not exist is simply the end iterator, so
  // a file that never had a version gives 0 instead of an exception.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(doc::versions_key(file, versions_dir()), error))
    if (entry.path().extension() == ".pdf") ++n;
  return n;
}

// Only exit status 0 passes. qpdf uses other codes for errors and also for mere warnings, so a
// file it had to recover from fails here too. The path stands in single quotes and so must not
// contain one.
bool qpdf_check_clean(const fs::path& file) {
  return run_command(fmt::format("qpdf --check '{}' >/dev/null 2>&1", file.string())).first == 0;
}

// Sends the request through the engine and waits for its reply; the value is how many versions
// were removed.
EngineResult<std::uint64_t> forget(LocalEngine& e, const fs::path& path) {
  return e.call<std::uint64_t>([&](Reply<std::uint64_t> r) { return request::ForgetVersions{path, std::move(r)}; });
}

TEST(Save, PlainSavesCheckCleanKeepPagesAndKeepEarlierVersions) {
  LocalEngine e;
  const fs::path file = write_file("plain-save.pdf", pages_pdf(3));
  // The bytes are read before the save because the kept version must equal the file as it stood
  // then, not the new one.
  const std::string before = read_file(file);
  const DocState doc = e.open_ok(file);
  auto saved = e.save(doc.id);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_FALSE(saved->dirty);
  EXPECT_TRUE(qpdf_check_clean(file));
  EXPECT_EQ(e.open_ok(file).pages.size(), 3u);
  // The rename that puts the new file in place takes the temporary name away, so finding it here
  // would mean the save stopped halfway or wrote a second file.
  EXPECT_FALSE(fs::exists(doc::save_temp_path(file)));
  ASSERT_EQ(version_files(file), 1u);
  for (const auto& entry : fs::directory_iterator(doc::versions_key(file, versions_dir())))
    if (entry.path().extension() == ".pdf") {
      EXPECT_EQ(read_file(entry.path()), before);
    }
  EXPECT_EQ(read_file(doc::versions_key(file, versions_dir()) / "source.txt"), file.string());

  // One version is there already from the first save. Twenty more saves would make 21, and the
  // count below stays at 20, which shows the limit at work.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(e.save(doc.id));
    std::this_thread::sleep_for(2ms);  // versions are named by the millisecond
  }
  EXPECT_EQ(version_files(file), 20u);  // the 21st save dropped the oldest

  // Saved as a copy to a path where no file stood: nothing is replaced, so there is nothing to
  // keep. The document itself stays on its old path.
  const fs::path fresh = files_dir() / "never-there.pdf";
  ASSERT_TRUE(e.save(doc.id, fresh, true));
  EXPECT_EQ(version_files(fresh), 0u);
}

TEST(Save, ThroughALinkTheLinkedFileIsReplacedAndKeptAndTheLinkStays) {
  LocalEngine e;
  fs::create_directories(files_dir() / "linked-real");
  const fs::path real = write_file("linked-real/plan.pdf", pages_pdf(2));
  const std::string before = read_file(real);
  const fs::path link = files_dir() / "linked-plan.pdf";
  // A link left by an earlier run would make create_symlink throw; removing it touches the link,
  // not the file it leads to.
  fs::remove(link);
  fs::create_symlink(real, link);
  const DocState doc = e.open_ok(link);
  // The rotation gives the save a real change to write, so that the file differing from `before`
  // further down shows the linked file was replaced.
  edit::testing::edit_ok(e, doc.id, R"({"kind":"rotate","uids":[1],"quarterTurns":1})");
  auto saved = e.save(doc.id);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_FALSE(saved->dirty);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), real);
  EXPECT_NE(read_file(real), before);
  EXPECT_TRUE(qpdf_check_clean(real));
  // The temporary file is made beside the real file, not beside the link. Both places are looked
  // at, so a leftover shows wherever the path was resolved.
  EXPECT_FALSE(fs::exists(doc::save_temp_path(link)));
  EXPECT_FALSE(fs::exists(doc::save_temp_path(real)));
  // The one version kept is the file the save replaced.
  ASSERT_EQ(version_files(real), 1u);
  for (const auto& entry : fs::directory_iterator(doc::versions_key(real, versions_dir())))
    if (entry.path().extension() == ".pdf") EXPECT_EQ(read_file(entry.path()), before);
}

TEST(Save, ForgettingVersionsCountsThemOnceAndRemovesThem) {
  LocalEngine e;
  const fs::path file = write_file("forget.pdf", pages_pdf(1));
  const DocState doc = e.open_ok(file);
  // Forgetting when nothing was ever kept is a success with 0, not an error; the last line of the
  // test asks the same of a folder that has just been removed.
  EXPECT_EQ(forget(e, file).value(), 0u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(e.save(doc.id));
    std::this_thread::sleep_for(2ms);
  }
  const fs::path folder = doc::versions_key(file, versions_dir());
  std::ofstream(folder / "notes.PDF") << "x";  // not a version: upper-case extension
  EXPECT_EQ(forget(e, file).value(), 3u);
  // The whole folder goes, with source.txt and the stray notes.PDF, although only the three real
  // versions were counted.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(forget(e, file).value(), 0u);
}

TEST(Save, UntitledNeedsADestinationAndACopyLeavesTheDocumentAlone) {
  LocalEngine e;
  const fs::path file = write_file("copy-me.pdf", pages_pdf(2));
  const DocState doc = e.open_ok(file);
  // Set by hand on a document that does have a path: the flag alone must make a save without a
  // destination fail, and save_pdf returns before it works out any temporary path.
  e.session(doc.id).untitled = true;
  EXPECT_EQ(e.save(doc.id).error(), "untitled");
  EXPECT_FALSE(fs::exists(doc::save_temp_path(file)));
  const fs::path copy = files_dir() / "the-copy.pdf";
  // The last two arguments are copy and lock. A copy returns from save_pdf before the path, the
  // untitled flag and the saved mark are changed, so the state still shows the old path and
  // unsaved changes.
  auto copied = e.save(doc.id, copy, true, false);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(copied->path, file.string());
  EXPECT_TRUE(copied->dirty);
  EXPECT_TRUE(copied->untitled);
  // The lock choice is the one thing a copy does leave in the session: save_pdf stores it before
  // anything is written.
  EXPECT_FALSE(e.session(doc.id).lock);
  EXPECT_TRUE(qpdf_check_clean(copy));
  // The same document saved without the copy flag takes over the new path and name, and is no
  // longer untitled or dirty.
  auto saved_as = e.save(doc.id, files_dir() / "saved-as.pdf");
  ASSERT_TRUE(saved_as);
  EXPECT_EQ(saved_as->name, "saved-as.pdf");
  EXPECT_FALSE(saved_as->dirty);
  EXPECT_FALSE(saved_as->untitled);
  EXPECT_EQ(e.save(99).error(), "document is closed");
}

// Watches every process's command line while `work` runs.
std::set<std::string> command_lines_during(const std::function<void()>& work) {
  // The watcher alone touches `seen` until it is joined, so the set needs no lock; only the stop
  // flag is shared while both threads run.
  std::atomic<bool> done{false};
  std::set<std::string> seen;
  std::thread watcher([&] {
    while (!done) {
      // /proc is walked again and again, as a qpdf process may live only for a moment. Entries
      // that are not processes have no command line that mentions qpdf and drop out at the filter.
      for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string line = read_file(entry.path() / "cmdline");
        if (line.find("qpdf") != std::string::npos) seen.insert(line);
      }
    }
  });
  work();
  // The flag is set only after the work has returned, and the join comes before `seen` is handed
  // back, so the set is complete and no longer written to.
  done = true;
  watcher.join();
  return seen;
}

TEST(Save, ProtectionIsAes256WithItsPermissionsAndNoPasswordShows) {
  LocalEngine e;
  const fs::path file = write_file("protect.pdf", pages_pdf(2));
  const DocState doc = e.open_ok(file);
  DocSession& session = e.session(doc.id);
  session.save.security.kind = SecurityPlan::Kind::set;
  // After the user and owner passwords the flags are print, copy, edit, comments and forms. They
  // alternate, so two neighbours swapped on the way to qpdf would show in the checks below. Both
  // passwords contain "secret", the one word searched for.
  session.save.security.value = Security{"Us3r-secret", "0wner-secret", false, true, false, true, false};
  std::expected<DocState, std::string> saved;
  const auto lines = command_lines_during([&] { saved = e.save(doc.id); });
  ASSERT_TRUE(saved) << saved.error();
  for (const std::string& line : lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  const std::string state = doc_state_json(*saved);
  // The state that leaves the engine says only whether each password is set, never what it is.
  EXPECT_EQ(state.find("secret"), std::string::npos);
  EXPECT_NE(state.find(R"("security":{"kind":"set","value":{"userPasswordSet":true,"ownerPasswordSet":true,)"
                       R"("allowPrint":false,"allowCopy":true,"allowEdit":false,)"
                       R"("allowComments":true,"allowForms":false}})"),
            std::string::npos)
      << state;

  // qpdf is asked what the file really holds. AESv3 is its name for the 256-bit method, and the
  // permission lines must match the flags given above, for example print false as "not allowed".
  const auto [status, shown] = run_command(fmt::format("qpdf --password=0wner-secret --show-encryption '{}'", file.string()));
  EXPECT_EQ(status, 0) << shown;
  EXPECT_NE(shown.find("AESv3"), std::string::npos) << shown;
  EXPECT_NE(shown.find("print low resolution: not allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("extract for any purpose: allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("modify annotations: allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("modify other: not allowed"), std::string::npos) << shown;
  EXPECT_EQ(e.open(file).error(), "password");
  EXPECT_EQ(e.open_ok(file, "Us3r-secret").pages.size(), 2u);
}

TEST(Save, ProtectedAndOptimisedInOnePassFromAProtectedFile) {
  // Distinct enough that no other program's command line on the machine holds it.
  constexpr const char* kOldPassword = "0ld-Qz-pw";
  LocalEngine e;
  const fs::path plain = write_file("both-plain.pdf", pages_pdf(3));
  const fs::path file = files_dir() / "both.pdf";
  // The source is protected by qpdf itself, with one password for both user and owner, so the save
  // has to read an encrypted file before it can protect it anew.
  ASSERT_EQ(run_command(fmt::format("qpdf --encrypt {0} {0} 256 -- '{1}' '{2}'", kOldPassword, plain.string(), file.string())).first, 0);
  const DocState doc = e.open_ok(file, kOldPassword);
  DocSession& session = e.session(doc.id);
  session.save.security.kind = SecurityPlan::Kind::set;
  session.save.security.value = Security{"", "new-owner", true, false, false, false, true};
  session.save.optimize = Optimize{true};
  std::expected<DocState, std::string> saved;
  const auto lines = command_lines_during([&] { saved = e.save(doc.id); });
  ASSERT_TRUE(saved) << saved.error();
  // The old password is needed to read the source, so it must be kept off the command line just as
  // the new ones are.
  for (const std::string& line : lines) EXPECT_EQ(line.find(kOldPassword), std::string::npos) << line;
  const auto [status, shown] = run_command(fmt::format("qpdf --password=new-owner --show-encryption '{}'", file.string()));
  EXPECT_NE(shown.find("AESv3"), std::string::npos) << shown;
  EXPECT_NE(shown.find("extract for any purpose: not allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("modify forms: allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("modify annotations: not allowed"), std::string::npos) << shown;
  EXPECT_EQ(run_command(fmt::format("qpdf --check --password=new-owner '{}' >/dev/null 2>&1", file.string())).first, 0);
  // Shows that the optimise pass took effect along with the protection: a linearised file and the
  // new encryption have to come out of the same save.
  EXPECT_EQ(run_command(fmt::format("qpdf --check-linearization --password=new-owner '{}' >/dev/null 2>&1", file.string())).first, 0);
  EXPECT_EQ(e.open_ok(file).pages.size(), 3u);  // no user password: it opens freely
}

// A qpdf that keeps, for each run, the file it was given to read (the
// second to last argument), and runs the real one; with `only_temp` it
// refuses to read anything but a save's temporary file.
fs::path reading_qpdf(const fs::path& log, bool only_temp) {
  // The two variants get different names, so writing one does not change the script an engine was
  // given for the other.
  const fs::path script = test_dir() / (only_temp ? "temp-only-qpdf.sh" : "reading-qpdf.sh");
  // The arguments arrive on standard input, one to a line, and are stored in a file so they can be
  // both inspected and passed on with qpdf's @file form. With `only_temp` any input not ending in
  // .ostrane-tmp ends with status 2 before the real qpdf runs, but after its name is logged.
  // Otherwise the real exit code is handed back.
  std::ofstream(script) << "#!/bin/sh\n"
                        << "args=$(mktemp)\n"
                        << "cat > \"$args\"\n"
                        << "input=$(tail -n 2 \"$args\" | head -n 1)\n"
                        << "echo \"$input\" >> '" << log.string() << "'\n"
                        << (only_temp ? "case \"$input\" in *.ostrane-tmp) ;; *) rm -f \"$args\"; exit 2;; esac\n" : "")
                        << "/usr/bin/qpdf @\"$args\"\n"
                        << "code=$?\n"
                        << "rm -f \"$args\"\n"
                        << "exit $code\n";
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Changes only the save plan, not the pages, so the document still counts as it was read and qpdf
// may be given its own file.
void protect_and_optimise(DocSession& session) {
  session.save.security.kind = SecurityPlan::Kind::set;
  session.save.security.value = Security{"open-it", "own-it", true, true, true, true, true};
  session.save.optimize = Optimize{false};
}

// The written file opens with the new password and holds `pages` pages that
// qpdf finds clean.
void expect_protected_copy(LocalEngine& e, const fs::path& file, std::size_t pages) {
  EXPECT_EQ(run_command(fmt::format("qpdf --check --password=open-it '{}' >/dev/null 2>&1", file.string())).first, 0);
  // The open without a password has to fail; the page count alone would also be right for a file
  // that was never protected.
  EXPECT_EQ(e.open(file).error(), "password");
  EXPECT_EQ(e.open_ok(file, "open-it").pages.size(), pages);
}

// A document still as it was read gives qpdf its own file to read; after an
// edit, or once its file was replaced on disk, qpdf reads PDFium's copy.
TEST(Save, TheQpdfPassesOfAnUnchangedDocumentReadItsOwnFile) {
  const fs::path log = test_dir() / "qpdf-inputs.txt";
  // The script appends to the log, so lines of an earlier run would shift the exact list compared
  // at the end.
  fs::remove(log);
  LocalEngine e(reading_qpdf(log, false));
  const fs::path file = write_file("read-in-place.pdf", pages_pdf(3));
  const fs::path out = files_dir() / "read-in-place-protected.pdf";
  const DocState doc = e.open_ok(file);
  protect_and_optimise(e.session(doc.id));
  ASSERT_TRUE(e.save(doc.id, out, true));
  expect_protected_copy(e, out, 3);
  ASSERT_TRUE(e.save(doc.id, out, true)) << "and again, over the file the first save wrote";
  expect_protected_copy(e, out, 3);
  // Two saves but one version: the first found no file at `out`, the second replaced the first
  // one's result.
  EXPECT_EQ(version_files(out), 1u);

  const std::string old = read_file(file);
  // Renaming another file over the path keeps path and bytes the same and changes only which file
  // it is. A comparison of content would miss this; the log shows that the save did not.
  const fs::path other = file.string() + ".other";
  write_file("read-in-place.pdf.other", old);
  fs::rename(other, file);  // the same bytes, but not the file read
  ASSERT_TRUE(e.save(doc.id, out, true));
  expect_protected_copy(e, out, 3);

  // Opened anew so that the document matches the file now on disk. The edit is then the only
  // reason left for not reading that file, and it takes the pages from 3 to 2.
  const DocState again = e.open_ok(file);
  protect_and_optimise(e.session(again.id));
  edit::testing::edit_ok(e, again.id, R"({"kind":"delete","uids":[1]})");
  ASSERT_TRUE(e.save(again.id, out, true));
  expect_protected_copy(e, out, 2);

  const std::string temp = doc::save_temp_path(out).string();
  // One line for each of the four saves, so protecting and optimising take a single qpdf run: the
  // first two read the document's own file, the third follows the replacement and the fourth the
  // edit.
  EXPECT_EQ(lines_of(log), (std::vector<std::string>{file.string(), file.string(), temp, temp}));
  EXPECT_EQ(read_file(file), old) << "the file read is never written";
  EXPECT_FALSE(fs::exists(doc::save_temp_path(out)));
  EXPECT_FALSE(fs::exists(doc::save_step_path(out)));
}

// Saved in place, or with one pass of each kind, from a protected file; a
// qpdf that fails on the document's own file gets PDFium's copy instead.
TEST(Save, AnUnchangedDocumentSavedInPlaceKeepsItsOldFileAndFallsBackWhenQpdfFails) {
  struct Case {
    const char* name;
    SecurityPlan::Kind kind;
    std::optional<Optimize> optimize;
    bool only_temp;
  };
  const Case cases[] = {
      {"protect and optimise", SecurityPlan::Kind::set, Optimize{true}, false},
      {"protect", SecurityPlan::Kind::set, std::nullopt, false},
      {"optimise", SecurityPlan::Kind::keep, Optimize{false}, false},
      {"remove protection", SecurityPlan::Kind::remove, std::nullopt, false},
      {"qpdf refuses the file", SecurityPlan::Kind::set, Optimize{false}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path log = test_dir() / "qpdf-inputs-in-place.txt";
    fs::remove(log);
    LocalEngine e(reading_qpdf(log, c.only_temp));
    const fs::path plain = write_file("in-place-plain.pdf", pages_pdf(4));
    // The pointer difference is the case's index, 0 to 4, so each case has its own file and its
    // own versions folder.
    const fs::path file = files_dir() / fmt::format("in-place-{}.pdf", &c - cases);
    fs::remove(file);
    ASSERT_EQ(run_command(fmt::format("qpdf --encrypt was-it was-it 256 -- '{}' '{}'", plain.string(), file.string())).first, 0);
    const std::string old = read_file(file);
    // Versions from an earlier run may still be there, so the check below is for one more, not for
    // exactly one.
    const std::size_t versions_before = version_files(file);
    const DocState doc = e.open_ok(file, "was-it");
    DocSession& session = e.session(doc.id);
    session.save.security.kind = c.kind;
    // Filled in for every case, but only `set` may use it: with `keep` the old password must still
    // open the file, and with `remove` none is needed.
    session.save.security.value = Security{"open-it", "own-it", true, true, true, true, true};
    session.save.optimize = c.optimize;
    auto saved = e.save(doc.id);
    ASSERT_TRUE(saved) << saved.error();
    const std::vector<std::string> inputs = lines_of(log);
    ASSERT_FALSE(inputs.empty());
    // Holds for the refusing qpdf as well: the document's own file is tried first, and only after
    // that fails is PDFium's copy written to the temporary path and read, which is the last line
    // of the log.
    EXPECT_EQ(inputs.front(), file.string());
    if (c.only_temp) {
      EXPECT_EQ(inputs.back(), doc::save_temp_path(file).string());
    }
    // Kept protection stays the old password's; removed, none opens it.
    const std::optional<std::string> password = c.kind == SecurityPlan::Kind::remove ? std::nullopt
                                                : c.kind == SecurityPlan::Kind::keep ? std::optional<std::string>("was-it")
                                                                                     : std::optional<std::string>("open-it");
    EXPECT_EQ(run_command(fmt::format("qpdf --check {} '{}' >/dev/null 2>&1",
                                      password ? "--password=" + *password : "", file.string()))
                  .first,
              0);
    // A separate engine, with no part in the save, opens the result from the disk.
    LocalEngine check;
    EXPECT_EQ(check.open_ok(file, password).pages.size(), 4u);
    if (password) {
      EXPECT_EQ(check.open(file).error(), "password");
    }
    EXPECT_EQ(version_files(file), versions_before + 1);
    EXPECT_FALSE(fs::exists(doc::save_temp_path(file)));
    EXPECT_FALSE(fs::exists(doc::save_step_path(file)));
    bool kept = false;
    // Any of the kept versions may be the match, as the folder can hold older ones too.
    for (const auto& entry : fs::directory_iterator(doc::versions_key(file, versions_dir())))
      if (entry.path().extension() == ".pdf" && read_file(entry.path()) == old) kept = true;
    EXPECT_TRUE(kept) << "the file it replaced is kept as it was";
  }
}

TEST(Save, OptimisedSavesAreSmallerAndCheckClean) {
  LocalEngine e;
  std::vector<PageSpec> pages;
  // Thirty pages of 200 nearly equal lines leave much to compress. Both files start with the same
  // bytes, so the sizes compared below differ only through the optimise choice.
  for (int i = 0; i < 30; ++i) {
    std::string content;
    for (int k = 0; k < 200; ++k) content += fmt::format("BT /F1 9 Tf 36 {} Td (Line {} of page {} repeats itself) Tj ET\n", 40 + k * 3, k, i);
    pages.push_back({content});
  }
  const fs::path plain = write_file("opt-plain.pdf", pdf_with_pages(pages));
  const fs::path small = write_file("opt-small.pdf", pdf_with_pages(pages));
  const DocState a = e.open_ok(plain);
  const DocState b = e.open_ok(small);
  ASSERT_TRUE(e.save(a.id));
  e.session(b.id).save.optimize = Optimize{true};
  auto optimised = e.save(b.id);
  ASSERT_TRUE(optimised) << optimised.error();
  EXPECT_LT(fs::file_size(small), fs::file_size(plain));
  EXPECT_TRUE(qpdf_check_clean(small));
  EXPECT_EQ(e.open_ok(small).pages.size(), 30u);

  // With no qpdf, make_temp skips the direct read and writes PDFium's copy first; the error comes
  // from the pass after it, which is why the temporary file must be checked for as well as the old
  // content.
  LocalEngine without_qpdf(std::nullopt);
  const DocState c = without_qpdf.open_ok(small);
  const std::string old = read_file(small);
  without_qpdf.session(c.id).save.optimize = Optimize{false};
  EXPECT_EQ(without_qpdf.save(c.id).error(), "qpdf is missing from this install");
  EXPECT_EQ(read_file(small), old);
  EXPECT_FALSE(fs::exists(doc::save_temp_path(small)));
}

TEST(Save, DeletedAnnotationsStayOutOfTheFile) {
  // The object numbers must be those pdf_with_pages gives the two extra objects below, or the page
  // would have no annotations to drop.
  const std::string annots = "/Annots [6 0 R 7 0 R]";
  const fs::path file = write_file(
      "annots.pdf", pdf_with_pages({{.extra = "/MediaBox [0 0 612 792] " + annots}},
                                   {"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /NM (keep-me) /Contents (stays) >>",
                                    "<< /Type /Annot /Subtype /Text /Rect [50 50 70 70] /NM (gone) /Contents (removed) >>"}));
  LocalEngine e;
  const DocState doc = e.open_ok(file);
  // A name in this set sends write_temp through a throw-away copy, from which drop_deleted_annots
  // removes the annotation by its /NM value; the open document keeps it.
  e.session(doc.id).lookups.deleted_annots.insert("gone");
  ASSERT_TRUE(e.save(doc.id));
  // qpdf's QDF form without object streams writes the objects as plain text, so the names can be
  // searched for; in the saved file itself they could be compressed.
  const auto [status, text] = run_command(fmt::format("qpdf --qdf --object-streams=disable '{}' -", file.string()));
  EXPECT_EQ(status, 0);
  EXPECT_NE(text.find("keep-me"), std::string::npos);
  EXPECT_EQ(text.find("(gone)"), std::string::npos);
}

TEST(Save, FailuresLeaveTheOldFileWhole) {
  LocalEngine e;
  const fs::path folder = files_dir() / "read-only";
  fs::create_directories(folder);
  const fs::path file = folder / "locked-in.pdf";
  std::ofstream(file, std::ios::binary) << pages_pdf(2);
  const std::string old = read_file(file);
  const DocState doc = e.open_ok(file);
  if (::geteuid() != 0) {  // the superuser writes into read-only folders
    ::chmod(folder.c_str(), 0500);
    auto refused = e.save(doc.id);
    ::chmod(folder.c_str(), 0700);
    // Asserted only after the folder is writable again, so a failed check does not leave a folder
    // behind that later runs cannot write into.
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("Permission denied"), std::string::npos) << refused.error();
    EXPECT_EQ(read_file(file), old);
  }
  // A full disk: a file system of 16 KiB that holds the old file, and a
  // document too large for what is left.
  const fs::path small_disk = files_dir() / "small-disk";
  fs::create_directories(small_disk);
  // Mounting needs privileges, so where it is refused this part is skipped and the test goes on.
  if (run_command(fmt::format("mount -t tmpfs -o size=16k tmpfs '{}' 2>/dev/null", small_disk.string())).first == 0) {
    const fs::path full = small_disk / "full.pdf";
    std::ofstream(full, std::ios::binary) << old;
    std::string big;
    // Each line has at least 14 characters, so the page comes to 84,000 bytes or more, several
    // times what the 16 KiB file system can hold.
    for (int i = 0; i < 6000; ++i) big += fmt::format("{} {} m {} {} l S\n", i, i % 700, i % 500, i * 3 % 800);
    const DocState large = e.open_ok(write_file("large.pdf", pdf_with_pages({{big}})));
    auto unwritten = e.save(large.id, full);
    EXPECT_FALSE(unwritten);
    if (!unwritten) {
      EXPECT_NE(unwritten.error().find("No space left on device"), std::string::npos) << unwritten.error();
    }
    // Compared inside EXPECT_TRUE so that a failure does not print two whole PDFs.
    EXPECT_TRUE(read_file(full) == old);
    EXPECT_FALSE(fs::exists(doc::save_temp_path(full)));
    run_command(fmt::format("umount '{}'", small_disk.string()));
  }
  // Finding the text at position 0 makes this a prefix test: the folder is missing, so the
  // temporary file cannot be created and write_document's message comes back.
  EXPECT_EQ(e.save(doc.id, files_dir() / "no-such-folder" / "x.pdf").error().rfind("could not write", 0), 0u);
}

// A save killed at any moment leaves the target the old file or the new
// one, whole.
TEST(Save, KilledSavesNeverLeaveAHalfFile) {
  const fs::path file = write_file("killed.pdf", pages_pdf(40));
  const std::string old = read_file(file);
  for (int round = 0; round < 24; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      LocalEngine e;
      // The child has its own engine and saves in an endless loop until it is killed. It leaves by
      // _exit if the open fails, so it never runs on into the parent's test code.
      auto opened = e.open(file);
      if (!opened) ::_exit(2);
      // Even and odd rounds use the two optimise settings, so kills fall into both kinds of qpdf
      // pass.
      e.session(opened->id).save.optimize = Optimize{round % 2 == 0};
      for (;;) (void)e.save(opened->id);
    }
    // The kill comes later each round, from 2 ms in round 0 to 59.5 ms in round 23 (2000 + 23 *
    // 2500 microseconds), so that it lands at different points of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + round * 2500));
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure it is gone before the file is read, so nothing can still be
    // replacing it during the checks.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(qpdf_check_clean(file)) << "round " << round;
    LocalEngine check;
    EXPECT_EQ(check.open_ok(file).pages.size(), 40u) << "round " << round;
  }
  (void)old;
}

}  // namespace
}  // namespace ostrane::pdf::testing
