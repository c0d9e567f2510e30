// The save command over the real engine: which path a save takes, what the
// session and the engine's document learn, and the redaction rule and check.
#include "velmo/save/save_doc.h"

#include <gtest/gtest.h>

#include "velmo/markup/fingerprint.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/save/kept_versions.h"
#include "velmo/save/save_test_support.h"
#include "velmo/markup/load_job.h"
#include "velmo/save/markup_storage.h"

namespace velmo::pdf {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// Pairs the engine's id with the path that was opened. The same id is the key into the session
// map, so one value reaches both the engine's document and its session.
struct Opened {
  DocId id = 0;
  fs::path path;
};

// Opens the file on the engine and gives it a session as opening does.
Opened open_with_session(markup::SessionMap& sessions, const fs::path& path) {
  const DocId id = static_cast<DocId>(open_ok(path));
  markup::DocSession s = markup::new_doc_session(path.string(), std::nullopt, 1);
  // No load job runs here, so the state is set by hand: write_pdf_file refuses a session that is
  // still loading or failed to load.
  s.store.load.kind = markup::LoadState::Kind::ready;
  const std::string bytes = slurp(path);
  // An in-place save compares this with the file on disk, so it must come from the same bytes the
  // engine has just opened.
  s.fingerprint = markup::fingerprint_of(Bytes(bytes.begin(), bytes.end()));
  // The session is complete before the lock is taken, so the map is held just for the insertion.
  // insert_or_assign replaces a session already stored under this id.
  std::lock_guard lock(sessions.lock);
  sessions.docs.insert_or_assign(id, std::move(s));
  return {id, path};
}

// Owns what a SaveDocContext only refers to: the map, the markup writer and the markup steps. The
// context holds references to these, so the fixture must outlive each save, and a test that swaps
// a member before saving changes what the save uses.
struct Fixture {
  markup::SessionMap sessions;
  int markup_saves = 0;
  // Stands in for the markup-only save. It counts its calls and reports nothing written, so
  // markup_saves tells which path save_doc took. It captures this, so a moved or copied fixture
  // would count in the wrong object.
  MarkupWriteTask write_markups = [this](markup::SessionMap&, std::uint32_t, const std::optional<fs::path>&, bool,
                                         markup::Units, const fs::path&) -> std::expected<SaveResult, std::string> {
    ++markup_saves;
    SaveResult r;
    r.written = false;
    return r;
  };
  MarkupFileSteps steps = markups_not_wired();
  fs::path versions;
  std::optional<fs::path> context_qpdf;
  // Built anew for each call, because versions and context_qpdf are copied in and must be set
  // beforehand. always_in_full is false here, which leaves the markup-only path open when pages
  // are unchanged.
  SaveDocContext context() {
    return SaveDocContext{engine(), sessions, write_markups, steps, versions, {}, true, context_qpdf, false};
  }
  // Takes no lock, so it is for use between saves. An id without a session makes at() throw.
  markup::DocSession& session(DocId id) { return sessions.docs.at(id); }
};

// Lets a test read or set the engine's own document through with_doc, the side of the state that
// the session doesn't hold. The assertion returns from this helper only: a failure is recorded,
// but the calling test carries on.
template <class F>
void on_engine_doc(DocId doc, F&& f) {
  auto done = engine().with_doc<bool>(doc, [&](EngineDoc& d) -> EngineResult<bool> {
    f(d);
    return true;
  });
  ASSERT_TRUE(done) << done.error();
}

// The session isn't content_dirty, so the save goes to the stub even though a destination would
// suggest a full write.
TEST(SaveDoc, UnchangedPagesTakeTheMarkupOnlySaveEvenWithADestination) {
  Fixture f;
  f.versions = fresh_dir("v");
  const fs::path file = write_file("save-unchanged.pdf", small_pdf());
  const Opened doc = open_with_session(f.sessions, file);
  auto saved = save_doc(f.context(), doc.id, file.parent_path() / "elsewhere.pdf", false);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_FALSE(saved->written);
  EXPECT_EQ(f.markup_saves, 1);
  // The stub writes no file, so an absent destination shows that the full writer didn't run as
  // well.
  EXPECT_FALSE(fs::exists(file.parent_path() / "elsewhere.pdf"));
  close_doc(engine(), doc.id);
}

// One session goes through five saves in turn, and each depends on where the one before left the
// session's path.
TEST(SaveDoc, TheMarkupSaveOfUnchangedMarkupsWritesNothingInPlaceAndTheFileToANewOne) {
  Fixture f;
  // Replaces the counting stub with the real markup writer. This works because the context refers
  // to the member instead of copying it.
  f.write_markups = markup_write_task();
  f.versions = fresh_dir("v");
  const fs::path file = write_file("save-unchanged-markups.pdf", small_pdf());
  const Opened doc = open_with_session(f.sessions, file);
  {
    // The markups as opening reads them from the file (none), with its structure.
    const std::string bytes = slurp(file);
    auto contents = markup::read_file_markups(Bytes(bytes.begin(), bytes.end()), std::nullopt, 1);
    ASSERT_TRUE(contents) << contents.error();
    markup::fill_store(f.session(doc.id), std::move(*contents), *f.session(doc.id).fingerprint);
  }
  auto in_place = save_doc(f.context(), doc.id, std::nullopt, false);
  ASSERT_TRUE(in_place) << in_place.error();
  EXPECT_FALSE(in_place->written);
  EXPECT_EQ(in_place->path, file.string());

  const fs::path copy = file.parent_path() / "save-unchanged-markups copy.pdf";
  auto copied = save_doc(f.context(), doc.id, copy, true);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_TRUE(copied->written);
  // With no markup change there is no update to append, so the copy must match the source byte for
  // byte.
  EXPECT_EQ(slurp(copy), slurp(file));
  EXPECT_EQ(f.session(doc.id).path, file.string());

  const fs::path moved = file.parent_path() / "save-unchanged-markups moved.pdf";
  // With copy false, a new destination also moves the session there. The saves after this give no
  // destination and therefore land on the moved file.
  ASSERT_TRUE(save_doc(f.context(), doc.id, moved, false));
  EXPECT_EQ(f.session(doc.id).path, moved.string());
  EXPECT_FALSE(save_doc(f.context(), doc.id, std::nullopt, false)->written);

  // A markup change is appended to the file as an update.
  const std::string before = slurp(moved);
  markup::MarkupStore& store = f.session(doc.id).store;
  markup::Markup rect;
  // Both numbers come from the store's counters and advance them, so a later markup can't receive
  // the same ones.
  rect.id = store.next_id++;
  rect.no = store.next_no++;
  rect.kind = markup::MarkupKind::rect;
  rect.geom = markup::GeomRect{{50, 50, 120, 80}};
  rect.nm = "rect-1";
  store.markups.push_back(rect);
  // The markup was pushed straight into the store, so its undo history is moved by hand as well:
  // one step, with the cursor past it.
  store.steps.resize(1);
  store.cursor = 1;
  auto written = save_doc(f.context(), doc.id, std::nullopt, false);
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(written->written);
  EXPECT_FALSE(written->meta.dirty);
  // An incremental update leaves the earlier bytes alone. The old content must be an exact prefix,
  // and the size check below shows that something follows it.
  EXPECT_TRUE(slurp(moved).starts_with(before));
  EXPECT_GT(slurp(moved).size(), before.size());
  close_doc(engine(), doc.id);
}

TEST(SaveDoc, ChangedPagesSaveInFullAndTheDocumentIsCleanAfterwards) {
  Fixture f;
  f.versions = fresh_dir("v");
  const fs::path file = write_file("save-full.pdf", small_pdf("Full save"));
  const Opened doc = open_with_session(f.sessions, file);
  f.session(doc.id).content_dirty = true;
  // An empty saved position means that no point in the page history matches the file. Together
  // with content_dirty, the session and the engine now both say that pages changed.
  on_engine_doc(doc.id, [](EngineDoc& d) { d.history.saved.reset(); });
  auto saved = save_doc(f.context(), doc.id, std::nullopt, false);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->written);
  EXPECT_FALSE(saved->meta.dirty);
  EXPECT_FALSE(saved->redaction);
  // Zero calls to the stub show that the full writer did the work.
  EXPECT_EQ(f.markup_saves, 0);
  EXPECT_FALSE(f.session(doc.id).content_dirty);
  EXPECT_EQ(versions_of(file, f.versions), 1u);
  EXPECT_EQ(run_command("qpdf --check '" + file.string() + "' >/dev/null"), 0);
  on_engine_doc(doc.id, [&](EngineDoc& d) {
    // The test made no page edit, so the history position recorded as saved is 0, where before the
    // save there was none.
    EXPECT_EQ(d.history.saved, std::optional<std::size_t>(0));
    EXPECT_EQ(d.path, file);
  });
  // The saved file opens again and shows its text.
  const std::int32_t again = open_ok(file);
  EXPECT_GT(again, 0);
  close_doc(engine(), again);

  // A copy leaves the session dirty as it was.
  f.session(doc.id).content_dirty = true;
  // The copy is clean on disk, but the session still belongs to the first file, whose changes
  // remain unsaved. Clearing the flag here would lose track of them.
  auto copy = save_doc(f.context(), doc.id, file.parent_path() / "save-full copy.pdf", true);
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_TRUE(copy->meta.dirty);
  EXPECT_TRUE(f.session(doc.id).content_dirty);
  EXPECT_EQ(f.session(doc.id).path, file.string());
  close_doc(engine(), doc.id);
}

// The fixture's steps come from markups_not_wired(), so a full save can't carry the one markup in
// the store. It has to fail rather than write a file without it.
TEST(SaveDoc, MarkupsInAFullSaveAreRefusedUntilTheWriterIsWiredIn) {
  Fixture f;
  const fs::path file = write_file("save-markups.pdf", small_pdf());
  const Opened doc = open_with_session(f.sessions, file);
  f.session(doc.id).content_dirty = true;
  f.session(doc.id).store.markups.push_back(markup::Markup{});
  const std::string before = slurp(file);
  auto saved = save_doc(f.context(), doc.id, std::nullopt, false);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Velmo can't write markups into a file saved in full yet.");
  // The refusal must come before the file is replaced, so its bytes are compared as a whole.
  EXPECT_EQ(slurp(file), before);
  close_doc(engine(), doc.id);
}

// An id that was never opened has to come back as an error value, not as an exception from the
// session map.
TEST(SaveDoc, ClosedDocument) {
  Fixture f;
  auto saved = save_doc(f.context(), 999'999, std::nullopt, false);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "document is closed");
}

// A report for one mark on one page. The path in original is what the redaction rule protects: a
// save onto it is refused, while a save onto another file goes through.
RedactionReport report_for(const fs::path& original) {
  RedactionReport r;
  r.marks = 1;
  r.pages = 1;
  r.original = original.string();
  return r;
}

// One A4 page: "Site plan" at the top, the confidential word lower down.
std::string redaction_pdf(bool word_left) {
  // The word starts at (72, 400), inside the box from (60, 380) to (300, 430) that the tests
  // examine. The title at height 700 lies outside it and must not count as a trace.
  return pdf_with_pages({PageSpec{std::string("BT /F1 24 Tf 72 700 Td (Site plan) Tj ET") +
                                      (word_left ? " BT /F1 24 Tf 72 400 Td (Hollowbrook) Tj ET" : ""),
                                  "/MediaBox [0 0 595 842]"}});
}

TEST(SaveDoc, RedactedDocumentGoesToANewFileAndItsFileIsExamined) {
  Fixture f;
  f.versions = fresh_dir("v");
  // The redaction left the word in place: the check must find it.
  const fs::path file = write_file("save-redacted.pdf", redaction_pdf(true));
  const Opened doc = open_with_session(f.sessions, file);
  f.session(doc.id).content_dirty = true;
  // Puts an entry in the session's history, so that canUndo being false after the save shows the
  // save took undo away.
  f.session(doc.id).store.history.push_back({0, "Redact"});
  on_engine_doc(doc.id, [&](EngineDoc& d) {
    d.save.redaction = report_for(file);
    RedactionCheck check;
    // The region names its page by uid and not by index, so the uid is read from the engine's
    // document.
    check.regions.push_back(CheckRegion{d.pages[0].uid, {{60, 380, 300, 430}}, ""});
    check.strings.push_back(CheckString{"Hollowbrook", 0});
    check.marked_texts.push_back("Hollowbrook");
    d.save.redaction_check = check;
    d.save.removed_info = true;
  });

  const std::string refusal =
      "SAVEAS:A redacted document is always saved as a new file, so the original stays as it was. Choose a new name.";
  // Without a destination the target is the session's own file, which is the report's original.
  EXPECT_EQ(save_doc(f.context(), doc.id, std::nullopt, false).error(), refusal);
  // The extra dot spells the same file differently, and copy is true. Neither gets round the rule,
  // since the target is still the original.
  EXPECT_EQ(save_doc(f.context(), doc.id, file.parent_path() / "." / file.filename(), true).error(), refusal);

  const fs::path redacted = file.parent_path() / "save-redacted (redacted).pdf";
  // With copy false the session moves to the new file, which the in-place save at the end of the
  // test relies on.
  auto saved = save_doc(f.context(), doc.id, redacted, false);
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_TRUE(saved->redaction);
  ASSERT_TRUE(saved->redaction->file);
  const FileCheck& check = *saved->redaction->file;
  EXPECT_EQ(check.path, redacted.string());
  EXPECT_EQ(check.regions, 1u);
  EXPECT_EQ(check.strings, 1u);
  EXPECT_EQ(check.objects, 1u);  // the page's content stream
  EXPECT_EQ(check.traces, 3u);   // text under the box, the word in the page text, the object
  EXPECT_EQ(check.error, std::nullopt);
  EXPECT_FALSE(saved->meta.canUndo);
  EXPECT_FALSE(saved->meta.dirty);
  EXPECT_EQ(saved->versionsHoldRemoved, 0u);  // a new file has no kept versions

  // The check ran once; the next save reports no file check.
  f.session(doc.id).content_dirty = true;
  // This save has no destination and still passes, because the session's file is now the redacted
  // one and no longer the original. The report stays with the document, while the check was used
  // up by the first save.
  auto again = save_doc(f.context(), doc.id, std::nullopt, false);
  ASSERT_TRUE(again) << again.error();
  ASSERT_TRUE(again->redaction);
  EXPECT_FALSE(again->redaction->file);
  close_doc(engine(), doc.id);
}

// The counterpart of the test above, with the word really gone. The region still counts as
// examined, so zero traces means that the search ran and found nothing.
TEST(SaveDoc, CleanRedactedFileHasNoTraces) {
  Fixture f;
  const fs::path file = write_file("save-clean.pdf", redaction_pdf(false));
  const Opened doc = open_with_session(f.sessions, file);
  f.session(doc.id).content_dirty = true;
  on_engine_doc(doc.id, [&](EngineDoc& d) {
    d.save.redaction = report_for(file);
    RedactionCheck check;
    check.regions.push_back(CheckRegion{d.pages[0].uid, {{60, 380, 300, 430}}, ""});
    check.strings.push_back(CheckString{"Hollowbrook", 0});
    d.save.redaction_check = check;
  });
  auto saved = save_doc(f.context(), doc.id, file.parent_path() / "save-clean-out.pdf", false);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->redaction->file->traces, 0u);
  EXPECT_EQ(saved->redaction->file->regions, 1u);
  close_doc(engine(), doc.id);
}

TEST(SaveDoc, MarkedTextLeftInAMarkupCommentIsATrace) {
  Fixture f;
  // Starts with a value that no call passes, so finding it empty at the end proves that the
  // callback ran and was given no password.
  std::optional<std::string> password_seen = "unset";
  f.steps.markup_texts = [&](std::span<const std::uint8_t> file, const std::optional<std::string>& password,
                             std::size_t pages) -> std::expected<std::vector<std::string>, std::string> {
    EXPECT_GT(file.size(), 0u);
    EXPECT_EQ(pages, 1u);
    password_seen = password;
    // With spaces removed, the third text becomes seeHollowbrook and the fourth Hollowbrookagain,
    // and both contain the word. The first two don't, which gives two traces.
    return std::vector<std::string>{"Check", "", "see Hollow brook", "Hollowbrook again"};
  };
  // The page itself is free of the word, so the traces can only come from the markup texts.
  const fs::path file = write_file("save-comment.pdf", redaction_pdf(false));
  const Opened doc = open_with_session(f.sessions, file);
  f.session(doc.id).content_dirty = true;
  on_engine_doc(doc.id, [&](EngineDoc& d) {
    d.save.redaction = report_for(file);
    RedactionCheck check;
    check.strings.push_back(CheckString{"Hollowbrook", 0});
    d.save.redaction_check = check;
  });
  auto saved = save_doc(f.context(), doc.id, file.parent_path() / "save-comment-out.pdf", false);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->redaction->file->traces, 2u);  // the comment and the reply, each compacted
  EXPECT_EQ(password_seen, std::nullopt);
  close_doc(engine(), doc.id);
}

// A protected file is read back with its password, objects included: a
// word left in a content stream is a trace there as anywhere.
TEST(SaveDoc, ProtectedRedactedFileIsSearchedWithItsPassword) {
  // The clean round shows that protection alone adds no trace; the other shows that encryption
  // doesn't hide one.
  for (const bool word_left : {false, true}) {
    SCOPED_TRACE(word_left ? "word left" : "clean");
    Fixture f;
    // A security plan other than keep makes the pipeline run qpdf, so this test needs the real
    // program.
    f.context_qpdf = fs::path("/usr/bin/qpdf");
    const std::string name = word_left ? "save-protected-left" : "save-protected";
    const fs::path file = write_file(name + ".pdf", redaction_pdf(word_left));
    const Opened doc = open_with_session(f.sessions, file);
    f.session(doc.id).content_dirty = true;
    on_engine_doc(doc.id, [&](EngineDoc& d) {
      d.save.redaction = report_for(file);
      d.save.security = SecurityPlan{SecurityPlan::Kind::set, Security{"open", "", true, true, true, true, true}};
      RedactionCheck check;
      check.strings.push_back(CheckString{"Hollowbrook", 0});
      check.marked_texts.push_back("Hollowbrook");
      d.save.redaction_check = check;
    });
    auto saved = save_doc(f.context(), doc.id, file.parent_path() / (name + "-out.pdf"), false);
    ASSERT_TRUE(saved) << saved.error();
    const FileCheck& check = *saved->redaction->file;
    EXPECT_EQ(check.strings, 1u);
    EXPECT_EQ(check.error, std::nullopt);
    EXPECT_EQ(check.objects, word_left ? 1u : 0u);
    // This check has no region, so the word gives two traces here, where the unprotected test with
    // a box gives three.
    EXPECT_EQ(check.traces, word_left ? 2u : 0u);  // the page text and the content stream
    EXPECT_FALSE(saved->meta.canUndo);
    // The session must take over the new password, since the file it now belongs to opens with it.
    EXPECT_EQ(f.session(doc.id).password, std::optional<std::string>("open"));
    close_doc(engine(), doc.id);
  }
}

// The saved text is read as the redaction counted it: a marked word that
// stayed broken across two lines by a hyphen is still a trace.
TEST(SaveDoc, AMarkedWordLeftBrokenByAHyphenIsATrace) {
  Fixture f;
  const fs::path file = write_file(
      "save-hyphen.pdf",
      pdf_with_pages({PageSpec{"BT /F1 12 Tf 72 700 Td (Lorem Maece-) Tj 0 -14 Td (nas ipsum) Tj ET",
                               "/MediaBox [0 0 595 842]"}}));
  const Opened doc = open_with_session(f.sessions, file);
  f.session(doc.id).content_dirty = true;
  on_engine_doc(doc.id, [&](EngineDoc& d) {
    d.save.redaction = report_for(file);
    RedactionCheck check;
    check.strings.push_back(CheckString{"Maecenas", 0});
    d.save.redaction_check = check;
  });
  auto saved = save_doc(f.context(), doc.id, file.parent_path() / "save-hyphen-out.pdf", false);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->redaction->file->traces, 1u);
  close_doc(engine(), doc.id);
}

TEST(SaveDoc, RemovedInformationReportsTheVersionsThatStillHoldIt) {
  Fixture f;
  f.versions = fresh_dir("v");
  const fs::path file = write_file("save-removed.pdf", small_pdf());
  const Opened doc = open_with_session(f.sessions, file);
  // Puts one earlier version in place, so the count below has to include more than what this save
  // adds.
  keep_previous_version(file, f.versions, 1'765'000'000'000);
  f.session(doc.id).content_dirty = true;
  // No redaction report is set, so the rule asking for a new file doesn't apply. The save replaces
  // the file in place, and that is what keeps the second version.
  on_engine_doc(doc.id, [](EngineDoc& d) { d.save.removed_info = true; });
  auto saved = save_doc(f.context(), doc.id, std::nullopt, false);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->versionsHoldRemoved, 2u);  // the one before, and the one this save kept
  close_doc(engine(), doc.id);
}

}  // namespace
}  // namespace velmo::pdf
