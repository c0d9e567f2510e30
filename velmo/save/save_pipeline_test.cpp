/*
 * Checks the full write on real files, from its small helpers up to the whole pipeline. Tests that
 * use the disk start in a fresh folder and often list it afterwards, so a leftover temporary file
 * or an unwanted versions folder shows up by name. The markup writer is usually not wired in,
 * which makes the saved file equal to the document bytes handed in; the tests of building and
 * reading back supply small markup steps of their own. Failures are checked for what they leave
 * behind as much as for their text.
 */
#include "velmo/save/save_pipeline.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "velmo/markup/fingerprint.h"
#include "velmo/save/kept_versions.h"
#include "velmo/save/qpdf_runs.h"
#include "velmo/save/save_test_support.h"

namespace velmo::pdf {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A session as opening `path` leaves it: markups read, fingerprint of the file.
markup::DocSession opened_session(const fs::path& path) {
  markup::DocSession s = markup::new_doc_session(path.string(), std::nullopt, 1);
  s.store.load.kind = markup::LoadState::Kind::ready;
  const Bytes file = bytes_of(slurp(path));
  // Describes the file as it is at this moment. A test that writes to the file afterwards plays
  // the part of another program changing it.
  s.fingerprint = markup::fingerprint_of(file);
  return s;
}

// Asks for an in-place save with default options, so qpdf doesn't run. The page text Saved differs
// from the Old that the tests put on disk, which lets them tell whether the file was replaced.
WriteRequest request_for(const fs::path& versions, std::string doc = small_pdf("Saved")) {
  WriteRequest r;
  r.doc_bytes = bytes_of(doc);
  r.versions_root = versions;
  return r;
}

// Sorted because a directory is listed in no fixed order. Subfolders appear by name only, so
// versions is a single entry however many files it holds.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TempNames, ExtensionBecomesPdfVelmoTmp) {
  EXPECT_EQ(files::temp_path_for("/x/site.pdf"), fs::path("/x/site.pdf.velmo-tmp"));
  // The extension is replaced rather than extended, so capitals in it are lost in the temporary
  // name. The target keeps its own spelling.
  EXPECT_EQ(files::temp_path_for("/x/Site.PDF"), fs::path("/x/Site.pdf.velmo-tmp"));
  EXPECT_EQ(files::temp_path_for("/x/site"), fs::path("/x/site.pdf.velmo-tmp"));
  // Only the last extension counts, so .rev-b stays part of the name.
  EXPECT_EQ(files::temp_path_for("/x/site.rev-b.pdf"), fs::path("/x/site.rev-b.pdf.velmo-tmp"));
  // A leading dot starts a hidden file's name and isn't an extension, so nothing is cut off.
  EXPECT_EQ(files::temp_path_for("/x/.hidden"), fs::path("/x/.hidden.pdf.velmo-tmp"));
  EXPECT_EQ(step_path_for(files::temp_path_for("/x/Site.PDF")), fs::path("/x/Site.pdf.velmo-step"));
}

TEST(TempFile, WrittenPrivateAndAStaleOneIsReplaced) {
  const fs::path dir = fresh_dir("temp");
  const fs::path temp = dir / "a.pdf.velmo-tmp";
  // Longer than the new content on purpose: writing over it without truncating would leave its
  // tail behind.
  spit(temp, "stale leftover of a save that died, much longer than the new content");
  const std::string a = "abc", b = "\n", c = "def";
  // Three separate parts must arrive in order with nothing added between them, as the pipeline
  // passes the document, the separator and the update this way.
  ASSERT_TRUE(files::write_temp_file(temp, {std::span(reinterpret_cast<const std::uint8_t*>(a.data()), a.size()),
                                     std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()),
                                     std::span(reinterpret_cast<const std::uint8_t*>(c.data()), c.size())}));
  EXPECT_EQ(slurp(temp), "abc\ndef");
  struct stat info{};
  ASSERT_EQ(::stat(temp.c_str(), &info), 0);
  // Only the owner may read or write the temporary, since it holds the whole document while the
  // save runs.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A link planted at the name is replaced, not followed.
  const fs::path elsewhere = dir / "elsewhere";
  spit(elsewhere, "untouched");
  fs::remove(temp);
  fs::create_symlink(elsewhere, temp);
  // An empty list of parts is valid and gives an empty file, which is enough to see what became of
  // the link.
  ASSERT_TRUE(files::write_temp_file(temp, {}));
  EXPECT_EQ(slurp(elsewhere), "untouched");
  EXPECT_FALSE(fs::is_symlink(temp));
}

TEST(SameFile, ResolvedOrComparedAsWritten) {
  const fs::path dir = fresh_dir("same");
  spit(dir / "a.pdf", "x");
  fs::create_symlink(dir / "a.pdf", dir / "link.pdf");
  // Both files exist, so the link is resolved and the two paths meet in the same file.
  EXPECT_TRUE(same_file_path(dir / "a.pdf", dir / "." / "link.pdf"));
  // The folder doesn't exist, so nothing can be resolved. The paths are compared as text once the
  // doubled slash and the dot are dropped.
  EXPECT_TRUE(same_file_path(dir / "gone" / "b.pdf", fs::path(dir.string() + "//gone/./b.pdf")));
  // The textual comparison respects case, so b.pdf and B.pdf stay two files.
  EXPECT_FALSE(same_file_path(dir / "gone" / "b.pdf", dir / "gone" / "B.pdf"));
  EXPECT_FALSE(same_file_path(dir / "a.pdf", dir / "b.pdf"));
}

TEST(PasswordAfterSave, FollowsThePlan) {
  SaveOptions o;
  o.password = "old";
  EXPECT_EQ(password_after_save(o), std::optional<std::string>("old"));
  // An empty password is still a password: it must come back as an empty value and not turn into
  // none.
  o.password = std::string();
  EXPECT_EQ(password_after_save(o), std::optional<std::string>(""));
  o.security.kind = SecurityPlan::Kind::remove;
  EXPECT_EQ(password_after_save(o), std::nullopt);
  o.security.kind = SecurityPlan::Kind::set;
  // An owner password alone doesn't stop anyone opening the file, so the session needs no password
  // for it.
  o.security.value.ownerPassword = "owner";
  EXPECT_EQ(password_after_save(o), std::nullopt);
  o.security.value.userPassword = "new";
  EXPECT_EQ(password_after_save(o), std::optional<std::string>("new"));
}

// The plain successful case, checked on both sides: the file with its kept version, and the
// session with its new fingerprint and spare copy.
TEST(WritePdfFile, InPlaceSaveReplacesTheFileKeepsAVersionAndRecordsTheSavedState) {
  const fs::path dir = fresh_dir("inplace");
  // The capital extension shows that the name in the result and on disk stays as it was, although
  // the temporary name uses a lower-case one.
  const fs::path file = dir / "Site.PDF";
  spit(file, small_pdf("Old"));
  markup::DocSession session = opened_session(file);
  session.content_dirty = true;
  auto result = write_pdf_file(session, request_for(dir / "versions"), markups_not_wired());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->path, file.string());
  EXPECT_EQ(result->name, "Site.PDF");
  EXPECT_TRUE(result->written);
  // With no markups and no qpdf run, the file must be exactly the bytes of the request.
  EXPECT_EQ(slurp(file), small_pdf("Saved"));
  // The list has no temporary file in it, so the rename used it up.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"Site.PDF", "versions"}));
  EXPECT_EQ(versions_of(file, dir / "versions"), 1u);
  ASSERT_TRUE(session.spare_copy);
  // The spare copy holds the new content and not the old, so the next check of the original
  // compares against what was just written.
  EXPECT_EQ(*session.spare_copy, bytes_of(small_pdf("Saved")));
  EXPECT_EQ(session.fingerprint, markup::fingerprint_of(bytes_of(small_pdf("Saved"))));
  // The pipeline leaves the content flag to the save command.
  EXPECT_TRUE(result->meta.dirty);
}

// Each case spoils one thing in a fresh session and expects its own text. They cover the load
// state, the in-place checks and the building of the bytes, all of which come before the temporary
// file.
TEST(WritePdfFile, RefusalsBeforeAnythingIsWritten) {
  const fs::path dir = fresh_dir("refusals");
  const fs::path file = dir / "plan.pdf";
  spit(file, small_pdf("Old"));
  struct Case {
    std::string name;
    std::function<void(markup::DocSession&)> change;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"markups loading", [](markup::DocSession& s) { s.store.load.kind = markup::LoadState::Kind::loading; },
       "Still reading this drawing's markups."},
      {"markup load failed",
       [](markup::DocSession& s) {
         s.store.load = {markup::LoadState::Kind::failed, "damaged"};
       },
       "Velmo can't write markups into this file (damaged)."},
      {"guard", [](markup::DocSession& s) { s.guard = "This PDF is signed."; }, "SAVEAS:This PDF is signed."},
      {"changed on disk", [&](markup::DocSession&) { spit(file, small_pdf("Changed elsewhere")); },
       "The file changed on disk since Velmo opened it. Use Save as to keep your markups in a new file."},
      {"moved away", [&](markup::DocSession&) { fs::remove(file); },
       "plan.pdf is no longer where Velmo opened it (it was moved or deleted). Use Save as to keep your markups in "
       "a new file."},
      {"write block with markups",
       [](markup::DocSession& s) {
         // write_pdf_file doesn't look at the block itself. This refusal comes from building the
         // bytes, the last step that can fail before anything is written.
         s.write_block = markup::WriteBlock{"encrypted", "This file is encrypted, so markups can't be written."};
         s.store.markups.push_back(markup::Markup{});
       },
       "This file is encrypted, so markups can't be written."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have changed or deleted the file, so it is put back before the session
    // takes its fingerprint.
    spit(file, small_pdf("Old"));
    markup::DocSession session = opened_session(file);
    c.change(session);
    // Read after the case has made its change, because one case rewrites the file and that content
    // is what the refusal must leave alone.
    const std::string before = fs::exists(file) ? slurp(file) : "";
    auto result = write_pdf_file(session, request_for(dir / "versions"), markups_not_wired());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.text);
    if (fs::exists(file)) EXPECT_EQ(slurp(file), before);
    EXPECT_FALSE(fs::exists(files::temp_path_for(file)));
    // No version may be kept for a save that never replaced anything. The folder is shared by all
    // the cases, so one stray version would fail each case after it.
    EXPECT_FALSE(fs::exists(dir / "versions"));
  }
}

TEST(WritePdfFile, OverTheSizeLimitInPlaceAsksForSaveAs) {
  const fs::path dir = fresh_dir("size");
  const fs::path file = dir / "big.pdf";
  spit(file, small_pdf());
  markup::DocSession session = opened_session(file);
  session.fingerprint.reset();  // sparse growth below would change it
  // Stands for the original, so the pipeline needn't read a file of 256 MiB to check it.
  session.spare_copy = bytes_of(small_pdf());
  // Growing the file by resizing reaches 268,435,457 bytes without writing them, one more than the
  // limit allows.
  fs::resize_file(file, kInPlaceSizeLimit + 1);
  auto refused = write_pdf_file(session, request_for(dir / "versions"), markups_not_wired());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "SAVEAS:This file is over 256 MB, too big for Velmo to keep a previous version of it, so page changes "
            "are saved to a new file.");
  EXPECT_EQ(fs::file_size(file), kInPlaceSizeLimit + 1);
  fs::resize_file(file, kInPlaceSizeLimit);  // exactly the limit passes
  ASSERT_TRUE(write_pdf_file(session, request_for(dir / "versions"), markups_not_wired()));
  EXPECT_EQ(slurp(file), small_pdf("Saved"));
  session.spare_copy = bytes_of(small_pdf());
  // Saving to a new file is not limited.
  WriteRequest elsewhere = request_for(dir / "versions");
  elsewhere.dest = dir / "new.pdf";
  EXPECT_TRUE(write_pdf_file(session, std::move(elsewhere), markups_not_wired()));
}

TEST(WritePdfFile, CopyLeavesTheSessionAsItWas) {
  const fs::path dir = fresh_dir("copy");
  const fs::path file = dir / "plan.pdf";
  spit(file, small_pdf("Old"));
  markup::DocSession session = opened_session(file);
  session.guard = "guarded";  // a new file is written even with a guard
  session.content_dirty = true;
  session.password = "pw";
  // Taken before the save, to show afterwards that the session still describes the old file.
  const auto fingerprint = session.fingerprint;
  WriteRequest r = request_for(dir / "versions");
  r.dest = dir / "copy.pdf";
  r.copy = true;
  auto result = write_pdf_file(session, std::move(r), markups_not_wired());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->path, (dir / "copy.pdf").string());
  EXPECT_TRUE(result->meta.dirty);
  EXPECT_EQ(session.path, file.string());
  EXPECT_EQ(session.password, std::optional<std::string>("pw"));
  EXPECT_EQ(session.fingerprint, fingerprint);
  // The spare copy is set by the read-back, which a copy skips, so it stays empty.
  EXPECT_FALSE(session.spare_copy);
  EXPECT_EQ(slurp(file), small_pdf("Old"));
  // The destination is a new file and nothing is replaced, so there is nothing to keep as a
  // version.
  EXPECT_FALSE(fs::exists(dir / "versions"));
}

TEST(WritePdfFile, FailedQpdfRunRemovesTheTemporaryAndLeavesTheTarget) {
  const fs::path dir = fresh_dir("qpdffail");
  const fs::path file = dir / "plan.pdf";
  spit(file, small_pdf("Old"));
  const fs::path tools = dir / "tools";
  fs::create_directories(tools);
  markup::DocSession session = opened_session(file);
  WriteRequest r = request_for(dir / "versions");
  r.options.qpdf_path = stand_in_qpdf(tools, 2, "qpdf: bad thing\nsecond\nthird\nfourth\n");
  // Setting optimize at all is what makes the pipeline run qpdf, whatever value it holds.
  r.options.optimize = Optimize{false};
  auto result = write_pdf_file(session, std::move(r), markups_not_wired());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "qpdf: bad thing second third");
  EXPECT_EQ(slurp(file), small_pdf("Old"));
  // Both the temporary file and the versions folder are absent: the run failed before the old file
  // was to be kept.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"plan.pdf", "tools"}));

  // The first failure left the session as it was, so it can be used again. This request needs qpdf
  // but names no path, and that comes to light only after the temporary is written, so the cleanup
  // is tested a second time.
  WriteRequest missing = request_for(dir / "versions");
  missing.options.security.kind = SecurityPlan::Kind::remove;
  auto no_qpdf = write_pdf_file(session, std::move(missing), markups_not_wired());
  ASSERT_FALSE(no_qpdf);
  EXPECT_EQ(no_qpdf.error(), "qpdf is missing from this install");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"plan.pdf", "tools"}));
}

TEST(WritePdfFile, RealQpdfProtectsTheSavedFileAndTheSessionTakesItsPassword) {
  const fs::path dir = fresh_dir("protect");
  const fs::path file = dir / "plan.pdf";
  spit(file, small_pdf("Old"));
  markup::DocSession session = opened_session(file);
  WriteRequest r = request_for(dir / "versions");
  r.options.qpdf_path = "/usr/bin/qpdf";
  // The first text is the user password, which the session must hold afterwards and the qpdf
  // commands below use to open the file.
  r.options.security = SecurityPlan{SecurityPlan::Kind::set, Security{"user pw", "", true, true, true, true, true}};
  // Protection and optimising are asked for together, so the file has to pass the linearization
  // check while it is encrypted.
  r.options.optimize = Optimize{true};
  auto result = write_pdf_file(session, std::move(r), markups_not_wired());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(session.password, std::optional<std::string>("user pw"));
  EXPECT_EQ(run_command("qpdf '--password=user pw' --check '" + file.string() + "' >/dev/null"), 0);
  EXPECT_EQ(run_command("qpdf '--password=user pw' --check-linearization '" + file.string() + "' >/dev/null"), 0);
  ASSERT_TRUE(session.spare_copy);
  // The bytes of the request are no longer what is on disk, so keeping those as the spare copy
  // would make the next in-place save see a changed file.
  EXPECT_EQ(*session.spare_copy, bytes_of(slurp(file)));  // read back from disk after qpdf
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"plan.pdf", "versions"}));
}

TEST(WritePdfFile, RenameOntoAFolderFailsAndRemovesTheTemporary) {
  const fs::path dir = fresh_dir("rename");
  const fs::path file = dir / "plan.pdf";
  spit(file, small_pdf("Old"));
  // A file can't be renamed onto a folder, so the save fails at its last step, with the temporary
  // already written.
  fs::create_directories(dir / "taken.pdf");
  markup::DocSession session = opened_session(file);
  WriteRequest r = request_for(dir / "versions");
  r.dest = dir / "taken.pdf";
  auto result = write_pdf_file(session, std::move(r), markups_not_wired());
  ASSERT_FALSE(result);
  // Only the start is compared, as the rest is the system's own wording.
  EXPECT_TRUE(result.error().starts_with("could not replace " + (dir / "taken.pdf").string() + ": "))
      << result.error();
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"plan.pdf", "taken.pdf"}));
  // The request wasn't a copy, so a successful save would have moved the session. After a failed
  // one it must stay with the old file.
  EXPECT_EQ(session.path, file.string());
}

TEST(WritePdfFile, ALinkedFileIsSavedThroughItsLink) {
  const fs::path dir = fresh_dir("link");
  fs::create_directories(dir / "shared");
  const fs::path real = dir / "shared" / "plan.pdf";
  spit(real, small_pdf("Old"));
  const fs::path link = dir / "plan.pdf";
  fs::create_symlink(real, link);
  // The session knows the file by its link, so both the target and the original check go through
  // it.
  markup::DocSession session = opened_session(link);
  auto result = write_pdf_file(session, request_for(dir / "versions"), markups_not_wired());
  ASSERT_TRUE(result) << result.error();
  // A rename onto the link itself would have turned it into an ordinary file and left the shared
  // one with its old content.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(real), small_pdf("Saved"));
  // The temporary was made in the folder of the real file and is gone again.
  EXPECT_EQ(names_in(dir / "shared"), (std::vector<std::string>{"plan.pdf"}));
  // The version is filed under the real file's path, so it is looked up by that path and not by
  // the link.
  EXPECT_EQ(versions_of(real, dir / "versions"), 1u);
}

TEST(CheckOriginal, ForACopyAFileThatOnlyGrewGivesItsKnownStart) {
  const fs::path dir = fresh_dir("grown");
  const fs::path file = dir / "plan.pdf";
  spit(file, small_pdf("Old"));
  markup::DocSession session = opened_session(file);
  // The start of the file still matches the fingerprint and only the end is new, which is harmless
  // for a copy but not for replacing the file.
  spit(file, small_pdf("Old") + "appended by someone else\n");
  auto copy_base = check_original_unchanged(session, false);
  ASSERT_TRUE(copy_base) << copy_base.error();
  EXPECT_EQ(*copy_base, bytes_of(small_pdf("Old")));
  // Replacing the file in place would throw away what was appended, so the same growth is refused
  // here.
  auto in_place = check_original_unchanged(session, true);
  ASSERT_FALSE(in_place);
  EXPECT_EQ(in_place.error(),
            "The file changed on disk since Velmo opened it. Use Save as to keep your markups in a new file.");
  // A shortened file no longer contains the known start, so even a copy can't be made from it.
  spit(file, "truncated");
  EXPECT_FALSE(check_original_unchanged(session, false));
  // With a spare copy the damaged file no longer matters: its bytes are returned as they are.
  session.spare_copy = bytes_of("spare");
  EXPECT_EQ(check_original_unchanged(session, false).value(), bytes_of("spare"));
}

// The markup steps as the markup storage will give them: an update is
// appended after a separator when the document bytes need one.
TEST(SavedBytes, SeparatorAndUpdateStart) {
  markup::DocSession session = markup::new_doc_session("/x.pdf", std::nullopt, 1);
  std::uint64_t seen_start = 0;
  MarkupFileSteps steps = markups_not_wired();
  steps.write_update = [&](markup::DocSession&, std::span<const std::uint8_t>, const std::optional<std::string>&,
                           const std::optional<PageLabels>&, markup::Units, std::uint64_t start)
      -> std::expected<std::optional<Bytes>, std::string> {
    seen_start = start;
    return bytes_of("UPDATE");
  };
  // Four bytes of junk stand before the header, and the text ends without a line break, so both
  // the offset and the separator come into play.
  const Bytes ends_eof = bytes_of("junk%PDF-1.7\n...%%EOF");
  auto saved = build_saved_bytes(session, ends_eof, std::nullopt, std::nullopt, {}, steps);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->separator);
  // The text has 21 bytes, the separator adds one and the junk takes four away, so the update
  // starts at 18.
  EXPECT_EQ(seen_start, ends_eof.size() + 1 - 4);  // counted from the header
  EXPECT_EQ(saved_parts(ends_eof, *saved).size(), 3u);

  // This one ends with a line break and starts with its header, so the update begins right at its
  // length of 15 and there are just two parts.
  const Bytes ends_lf = bytes_of("%PDF-1.7\n%%EOF\n");
  saved = build_saved_bytes(session, ends_lf, std::nullopt, std::nullopt, {}, steps);
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->separator);
  EXPECT_EQ(seen_start, ends_lf.size());
  EXPECT_EQ(saved_parts(ends_lf, *saved).size(), 2u);

  // Without an update nothing is appended, so even bytes that lack a final line break are written
  // alone, with no separator.
  steps.write_update = [](auto&&...) -> std::expected<std::optional<Bytes>, std::string> { return std::nullopt; };
  saved = build_saved_bytes(session, ends_eof, std::nullopt, std::nullopt, {}, steps);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved_parts(ends_eof, *saved).size(), 1u);

  // The read prefix marks a failure to read the new pages. It is taken off, and a sentence that
  // says so is put in its place.
  steps.write_update = [](auto&&...) -> std::expected<std::optional<Bytes>, std::string> {
    return std::unexpected(std::string("read: page tree mismatch (2 vs 1)"));
  };
  EXPECT_EQ(build_saved_bytes(session, ends_eof, std::nullopt, std::nullopt, {}, steps).error(),
            "Velmo couldn't read back the pages it wrote: page tree mismatch (2 vs 1)");
}

TEST(SavedBytes, ReadBackRecordsTheSavedStateOrLeavesTheSessionAlone) {
  markup::DocSession session = markup::new_doc_session("/old.pdf", std::nullopt, 2);
  // The two pages are out of their first order, so the check below can tell the current order from
  // a default one.
  session.page_uids = {2, 1};
  session.store.cursor = 3;
  session.store.saved.reset();
  MarkupFileSteps steps = markups_not_wired();
  // Fails the relinking, which has to happen before the session records anything; otherwise it
  // would name a file it can't use.
  steps.relink = [](markup::DocSession&, std::span<const std::uint8_t>) -> std::expected<void, std::string> {
    return std::unexpected(std::string("not a PDF"));
  };
  auto failed = verify_saved_file(session, bytes_of("x"), "/new.pdf", steps);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the saved file couldn't be read back: not a PDF");
  EXPECT_EQ(session.path, "/old.pdf");
  EXPECT_FALSE(session.store.saved);

  ASSERT_TRUE(verify_saved_file(session, bytes_of("%PDF-1.7 new"), "/new.pdf", markups_not_wired()));
  EXPECT_EQ(session.path, "/new.pdf");
  // The saved position takes the cursor's value, 3, so undo and redo can later tell when the
  // markups match the file again.
  EXPECT_EQ(session.store.saved, std::optional<std::size_t>(3));
  EXPECT_EQ(session.file_page_uids, (std::vector<std::uint32_t>{2, 1}));
  EXPECT_EQ(session.spare_copy, std::optional<Bytes>(bytes_of("%PDF-1.7 new")));
}

TEST(SaveResultJson, MembersInOrderAndNoRedactionKeyWithoutAReport) {
  SaveResult r;
  r.path = "/x/a.pdf";
  r.name = "a.pdf";
  nlohmann::ordered_json j = save_result_json(r);
  // The ordered JSON type keeps members as they were inserted, so the order can be checked.
  // Without a report the redaction key is left out, not set to null.
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "name", "written", "meta", "versionsHoldRemoved"}));
  r.redaction = RedactionReport{};
  // Four different numbers, so two counts written under each other's names would show up in the
  // text below.
  r.redaction->file = FileCheck{"/x/a.pdf", 1, 2, 3, 4, std::nullopt};
  j = save_result_json(r);
  // The meta part is taken from the result itself, which ties this test to its place in the text
  // but not to its members.
  EXPECT_EQ(j.dump(),
            R"({"path":"/x/a.pdf","name":"a.pdf","written":true,"meta":)" + j["meta"].dump() +
                R"(,"versionsHoldRemoved":0,"redaction":{"marks":0,"pages":0,"traces":0,"bluntPages":[],)"
                R"("rasterPages":[],"cleaned":false,"notes":[],"original":"","file":{"path":"/x/a.pdf","traces":1,)"
                R"("regions":2,"strings":3,"objects":4,"error":null}}})");
}

}  // namespace
}  // namespace velmo::pdf
