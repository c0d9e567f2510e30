/*
 * Runs the markup save against real PDF files on disk and checks both the bytes written and the
 * session left behind. Most tests build an OpenDrawing, add markups, alter the file or the
 * session, save, and read the result back. An incremental update leaves the earlier bytes as they
 * were, so a recurring check is that the new file starts with the original. OpenDrawing fills its
 * session directly and leaves it without a spare copy; tests that need one set it by hand or
 * reopen the drawing through open_by_load_job.
 */
#include "velmo/save/write_markups_task.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "velmo/markup/fingerprint.h"
#include "velmo/markup/load_job.h"
#include "velmo/base/temp_file.h"
#include "velmo/markup/save_files.h"
#include "velmo/markup/write/update_test_support.h"

namespace velmo::markup {
namespace {

using namespace testing;

constexpr std::uint32_t doc_id = 7;
const Units units{LengthUnit::mm, AreaUnit::m2};

// Counts object headers such as "12 0 obj" that stand on a line of their own. The start of the
// string counts as a line start too, because the tests pass an update cut out of the file, with no
// line before it.
std::size_t object_count(const std::string& update) {
  static const std::regex header("(^|\n)\\d+ \\d+ obj\n");
  return static_cast<std::size_t>(std::distance(std::sregex_iterator(update.begin(), update.end(), header),
                                                std::sregex_iterator()));
}

// A drawing on disk, opened in a session whose markups were read from it.
struct OpenDrawing {
  fs::path dir;
  fs::path file;
  SessionMap sessions;
  // The bytes first written to `file`. Saves don't change it, so it stays the prefix to compare
  // against after several of them.
  std::string original;

  // `pages` has to agree with the page tree in `bytes`; the default of 4 goes with sheets_pdf().
  explicit OpenDrawing(const std::string& name, std::string bytes = sheets_pdf(), std::size_t pages = 4) {
    dir = test_folder("task-" + name);
    file = dir / "drawing.pdf";
    original = std::move(bytes);
    write_bytes(file, original);
    auto contents = read_file_markups(as_span(original), std::nullopt, pages);
    EXPECT_TRUE(contents.has_value()) << (contents ? "" : contents.error());
    DocSession s = new_doc_session(file.string(), std::nullopt, pages);
    // The fingerprint is taken from the same bytes that were written to disk, so the first
    // in-place save finds the file unchanged.
    fill_store(s, std::move(*contents), fingerprint_of(as_span(original)));
    sessions.docs.emplace(doc_id, std::move(s));
  }

  DocSession& session() { return sessions.docs.at(doc_id); }

  // Takes the next id and number from the store and returns the stored markup, not the local one,
  // so a test can go on editing it. Tests that look at the saved position set the cursor
  // themselves.
  Markup& add(MarkupKind kind, Geom geom, std::uint64_t page = 0) {
    MarkupStore& store = session().store;
    Markup m = sample(store.next_id++, kind, std::move(geom), page);
    m.no = store.next_no++;
    store.put(m);
    return *store.find(m.id);
  }

  // Without `dest` the save is in place. No ReplaceInPlace is passed, so the temporary file goes
  // through the plain replacement.
  std::expected<pdf::SaveResult, std::string> save(const std::optional<fs::path>& dest = std::nullopt, bool copy = false) {
    return write_markups_task(sessions, doc_id, dest ? std::optional<std::string>(dest->string()) : std::nullopt,
                              copy, units);
  }
};

TEST(WriteMarkupsTask, SavesInPlaceThenHasNothingToWrite) {
  OpenDrawing d("in-place");
  d.add(MarkupKind::rect, GeomRect{{40, 40, 100, 60}});
  d.add(MarkupKind::length, GeomPoly{{{40, 200}, {300, 200}}}, 1);
  // Moved by hand so that the check on `saved` below means something: it has to follow the cursor
  // to 2.
  d.session().store.cursor = 2;
  auto saved = d.save();
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_TRUE(saved->written);
  EXPECT_EQ(saved->path, d.file.string());
  EXPECT_EQ(saved->name, "drawing.pdf");
  EXPECT_FALSE(saved->meta.dirty);
  EXPECT_EQ(d.session().store.saved, 2u);
  const std::string after = read_bytes(d.file);
  EXPECT_TRUE(after.starts_with(d.original));
  // The update's trailer must point back to the original's last cross-reference section, or a
  // reader would lose the objects that were not rewritten.
  EXPECT_EQ(prev_of_last_trailer(after.substr(d.original.size())), last_startxref(d.original));
  EXPECT_FALSE(fs::exists(files::temp_path_for(d.file)));
  expect_qpdf_clean(d.file);
  // The task works out the fingerprint from the original and the appended parts; here it is
  // compared with one taken over the whole file.
  EXPECT_EQ(*d.session().fingerprint, fingerprint_of(as_span(after)));

  // The first save made the store its own baseline, so this one finds no difference, reports
  // `written` as false and leaves the file's bytes alone.
  auto again = d.save();
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_FALSE(again->written);
  EXPECT_EQ(read_bytes(d.file), after);
}

TEST(WriteMarkupsTask, ThroughALinkTheLinkedFileGetsTheMarkupsAndTheLinkStays) {
  OpenDrawing d("through-link");
  const fs::path link = d.dir / "linked.pdf";
  // create_symlink fails when the name is taken, so a link left there has to go first.
  fs::remove(link);
  // The link holds a bare file name, which the system resolves from the link's own folder.
  fs::create_symlink(d.file.filename(), link);
  d.session().path = link.string();
  d.add(MarkupKind::rect, GeomRect{{40, 40, 100, 60}});
  d.session().store.cursor = 1;
  auto saved = d.save();
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_TRUE(saved->written);
  EXPECT_TRUE(fs::is_symlink(link));
  const std::string after = read_bytes(d.file);
  EXPECT_TRUE(after.starts_with(d.original));
  EXPECT_GT(after.size(), d.original.size());
  // The temporary file belongs beside the linked file, but neither place may keep one after the
  // save.
  EXPECT_FALSE(fs::exists(files::temp_path_for(link)));
  EXPECT_FALSE(fs::exists(files::temp_path_for(d.file)));
  expect_qpdf_clean(d.file);
}

TEST(WriteMarkupsTask, TheNextSaveAppendsOnlyWhatChangedAfterIt) {
  OpenDrawing d("baseline");
  // Keeps the id and not the reference, because later calls change the list the reference points
  // into.
  const std::uint32_t id = d.add(MarkupKind::cloud, GeomPoly{{{40, 40}, {140, 40}, {140, 110}}}).id;
  d.add(MarkupKind::note, GeomPoint{{300, 300}});
  ASSERT_TRUE(d.save().has_value());
  const std::string first = read_bytes(d.file);

  d.session().store.find(id)->comment = "Moved north";
  auto saved = d.save();
  ASSERT_TRUE(saved.has_value()) << saved.error();
  const std::string second = read_bytes(d.file);
  ASSERT_TRUE(second.starts_with(first));
  const std::string update = second.substr(first.size());
  // One object is the cloud's annotation, written again. The note is unchanged, and the page lists
  // the same annotations as before.
  EXPECT_EQ(object_count(update), 1u);
  // The second update chains to the first one's cross-reference section, not to the original's.
  EXPECT_EQ(prev_of_last_trailer(update), last_startxref(first));
  expect_qpdf_clean(d.file);

  // Deleting one markup rewrites the page alone; the file reads back without it.
  d.session().store.remove(id);
  ASSERT_TRUE(d.save().has_value());
  const std::string third = read_bytes(d.file);
  EXPECT_EQ(object_count(third.substr(second.size())), 1u);
  const OpenedFile reopened = OpenedFile::read(third);
  EXPECT_EQ(reopened.parsed.markups.size(), 1u);
  EXPECT_EQ(reopened.parsed.markups[0].kind, MarkupKind::note);
}

TEST(WriteMarkupsTask, UndoCopiesTakeTheOriginsOfTheWrite) {
  OpenDrawing d("undo-copies");
  Markup& added = d.add(MarkupKind::rect, GeomRect{{40, 40, 100, 60}});
  added.replies.push_back(Reply{"r1", "Bo", "2024-05-02T08:00:00+02:00", "Fine", std::nullopt});
  Markup before = added;
  before.comment = "older";
  // The step holds the markup twice, before and after the edit, and both copies were made before
  // the save gave it any object numbers.
  d.session().store.steps.push_back(MarkupStep{"Comment", {MarkupEdit{before, added.id, added}}, {}, {}, {}});
  d.session().store.cursor = 1;
  ASSERT_TRUE(d.save().has_value());
  const Markup& now = d.session().store.markups.back();
  ASSERT_TRUE(now.origin && now.origin->annotObject);
  ASSERT_TRUE(now.replies[0].object);
  // Both sides of the edit must name the same annotation and reply objects as the live markup.
  // Otherwise an undo would bring back a markup that looks as if it had not been written yet.
  for (const auto& copy : {d.session().store.steps[0].edits[0].before, d.session().store.steps[0].edits[0].after}) {
    ASSERT_TRUE(copy && copy->origin);
    EXPECT_EQ(copy->origin->annotObject, now.origin->annotObject);
    EXPECT_EQ(copy->replies[0].object, now.replies[0].object);
  }
  // Undoing to the older comment is one rewritten annotation, not a new one.
  Markup undone = *d.session().store.steps[0].edits[0].before;
  d.session().store.put(undone);
  ASSERT_TRUE(d.save().has_value());
  const OpenedFile reopened = OpenedFile::read(read_bytes(d.file));
  // Two markups here would mean that the undone copy was added beside the annotation already in
  // the file.
  ASSERT_EQ(reopened.parsed.markups.size(), 1u);
  EXPECT_EQ(reopened.parsed.markups[0].comment, "older");
  EXPECT_EQ(reopened.parsed.markups[0].replies.size(), 1u);
}

TEST(WriteMarkupsTask, AKeptCopyOfTheBytesGrowsWithEachSave) {
  OpenDrawing d("kept");
  // Set by hand, since OpenDrawing keeps no spare copy. It has to equal the file at the start for
  // the comparison after the save to hold.
  d.session().spare_copy = std::vector<std::uint8_t>(d.original.begin(), d.original.end());
  d.add(MarkupKind::polygon, GeomPoly{{{40, 40}, {140, 40}, {90, 110}}});
  ASSERT_TRUE(d.save().has_value());
  const std::string after = read_bytes(d.file);
  EXPECT_EQ(std::string(d.session().spare_copy->begin(), d.session().spare_copy->end()), after);
  // The file on disk is still checked against the fingerprint.
  write_bytes(d.file, after + " ");
  d.add(MarkupKind::note, GeomPoint{{300, 300}});
  // One extra space on disk is enough for a refusal. The spare copy serves new files and doesn't
  // let an in-place save overwrite what is there.
  EXPECT_FALSE(d.save().has_value());
}

constexpr std::string_view changed_text =
    "The file changed on disk since Velmo opened it. Use Save as to keep your markups in a new file.";
// Starts with the file's name, so it fits drawings named drawing.pdf, as OpenDrawing names them.
constexpr std::string_view gone_text =
    "drawing.pdf is no longer where Velmo opened it (it was moved or deleted). Use Save as to keep your markups in "
    "a new file.";

// The session of document `id` on the drawing's file as opening fills it:
// the load job reads the file.
void open_by_load_job(OpenDrawing& d, std::uint32_t id) {
  // Replaces a session that has this id, or adds one beside it, so the helper serves both to
  // reopen the drawing and to open it a second time. Markups added earlier under the same id are
  // lost.
  d.sessions.docs.insert_or_assign(id, new_doc_session(d.file.string(), std::nullopt, 4));
  LoadJob job;
  job.doc = id;
  job.path = d.file.string();
  job.page_count = 4;
  job.sessions = &d.sessions;
  job.read_markups = read_file_markups;
  load_markups_job(std::move(job));
  // The job has finished when the call returns, so the state can be checked at once. A failed
  // ASSERT in a helper leaves the helper, not the test that called it.
  ASSERT_EQ(d.sessions.docs.at(id).store.load.kind, LoadState::Kind::ready);
}

// Another program appended to the file, replaced it or deleted it, or a
// second document of the same file saved first: the own file refuses the
// save, while Save as and Save a copy write the markups onto the file as this
// document opened it.
TEST(WriteMarkupsTask, SaveAsAndCopyServeAfterTheFileChangedOnDisk) {
  struct Case {
    std::string name;
    std::function<void(OpenDrawing&)> change;
    std::string_view in_place_error;
  };
  const Case cases[] = {
      {"appended", [](OpenDrawing& d) { write_bytes(d.file, d.original + "% appended elsewhere\n"); }, changed_text},
      {"replaced", [](OpenDrawing& d) { write_bytes(d.file, sheets_pdf("<< /Type /Annot /Subtype /Square >>")); },
       changed_text},
      {"deleted", [](OpenDrawing& d) { fs::remove(d.file); }, gone_text},
      {"saved by another document",
       [](OpenDrawing& d) {
         // The second document reads the file while it is still the original. Its save then
         // changes the file under the first document, whose fingerprint no longer fits.
         open_by_load_job(d, doc_id + 1);
         MarkupStore& other = d.sessions.docs.at(doc_id + 1).store;
         other.put(sample(other.next_id++, MarkupKind::note, GeomPoint{{300, 300}}));
         auto first = write_markups_task(d.sessions, doc_id + 1, std::nullopt, false, units);
         ASSERT_TRUE(first.has_value()) << first.error();
       },
       changed_text},
  };
  for (const Case& c : cases) {
    for (const bool copy : {false, true}) {
      SCOPED_TRACE(c.name + (copy ? ", copy" : ", save as"));
      // The difference of the two addresses is the case's index, so the deleted file saved as a
      // copy gets the folder name "changed-2-copy".
      OpenDrawing d("changed-" + std::to_string(&c - cases) + (copy ? "-copy" : "-as"));
      // Comes before `add`, because it replaces the session, and before the change on disk,
      // because the load job has to read the original bytes.
      open_by_load_job(d, doc_id);
      d.add(MarkupKind::cloud, GeomPoly{{{40, 40}, {140, 40}, {140, 110}}});
      c.change(d);
      const bool there = fs::exists(d.file);
      // What the change left on disk, kept to show later that neither the refused save nor the one
      // to a new file touched it.
      const std::string on_disk = there ? read_bytes(d.file) : "";

      // The refusal comes first on purpose: the session must still be able to write a new file
      // after it.
      auto refused = d.save();
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error(), c.in_place_error);

      const fs::path other = d.dir / "kept markups.pdf";
      auto saved = d.save(other, copy);
      ASSERT_TRUE(saved.has_value()) << saved.error();
      EXPECT_TRUE(saved->written);
      const std::string written = read_bytes(other);
      // The new file builds on the bytes this document opened, so nothing the other program wrote
      // gets into it.
      EXPECT_TRUE(written.starts_with(d.original));
      expect_qpdf_clean(other);
      const OpenedFile reopened = OpenedFile::read(written);
      ASSERT_EQ(reopened.parsed.markups.size(), 1u);
      EXPECT_EQ(reopened.parsed.markups[0].kind, MarkupKind::cloud);
      EXPECT_EQ(fs::exists(d.file), there);
      if (there) {
        EXPECT_EQ(read_bytes(d.file), on_disk);
      }
      // Save as moves the session to the new file; a copy leaves it on the old path, even where
      // that file is gone.
      EXPECT_EQ(d.session().path, (copy ? d.file : other).string());
      if (!copy) {
        // Bound to the new file: saving it again has nothing to write.
        auto again = d.save();
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_FALSE(again->written);
      }
    }
  }
}

// A drawing too large for a spare copy: a new file is written from the file
// on disk only while it is the file the session knows, or that file with
// more appended.
TEST(WriteMarkupsTask, WithoutASpareCopyANewFileNeedsTheKnownFileOnDisk) {
  const std::string gone_for_copy =
      "The original file was changed, moved or deleted, and this drawing is too large for Velmo to keep a spare copy "
      "in memory, so the markups can't be written into a new file. Put the original file back where it was and try "
      "again.";
  struct Case {
    std::string name;
    std::function<void(OpenDrawing&)> change;
    bool writes;
  };
  // What counts is whether the known bytes still stand at the start of the file. Appending keeps
  // them; cutting off 10 bytes or changing one inside does not.
  const Case cases[] = {
      {"unchanged", [](OpenDrawing&) {}, true},
      {"appended", [](OpenDrawing& d) { write_bytes(d.file, d.original + "% appended elsewhere\n"); }, true},
      {"cut short", [](OpenDrawing& d) { write_bytes(d.file, d.original.substr(0, d.original.size() - 10)); }, false},
      {"changed inside",
       [](OpenDrawing& d) {
         std::string changed = d.original;
         // Flips one bit 20 bytes before the end. The length stays the same and more is appended
         // after it, so a check of the size alone would let this case through.
         changed[changed.size() - 20] ^= 1;
         write_bytes(d.file, changed + "% and appended\n");
       },
       false},
      {"deleted", [](OpenDrawing& d) { fs::remove(d.file); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenDrawing d("no-spare-" + std::to_string(&c - cases));
    // The case rests on this: with a spare copy, the deleted file could still be saved to a new
    // one.
    ASSERT_FALSE(d.session().spare_copy);
    d.add(MarkupKind::rect, GeomRect{{40, 40, 100, 60}});
    c.change(d);
    const fs::path other = d.dir / "copy.pdf";
    auto saved = d.save(other, true);
    if (!c.writes) {
      ASSERT_FALSE(saved.has_value());
      EXPECT_EQ(saved.error(), gone_for_copy);
      // The original is checked before anything is written, so a refusal leaves no partial target.
      EXPECT_FALSE(fs::exists(other));
      continue;
    }
    ASSERT_TRUE(saved.has_value()) << saved.error();
    const std::string written = read_bytes(other);
    ASSERT_TRUE(written.starts_with(d.original));
    // The copy takes as many bytes as the file had when it was opened, which leaves the appended
    // line out.
    EXPECT_EQ(written.find("appended elsewhere"), std::string::npos);
    expect_qpdf_clean(other);
    EXPECT_EQ(OpenedFile::read(written).parsed.markups.size(), 1u);
  }
}

TEST(WriteMarkupsTask, SaveAsWithoutChangesCopiesTheFileAndRebinds) {
  OpenDrawing d("save-as");
  const fs::path other = d.dir / "copy.pdf";
  auto saved = d.save(other);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  // There is no update to append, yet a new file was made, so `written` is true here, unlike an
  // in-place save with nothing to do.
  EXPECT_TRUE(saved->written);
  EXPECT_EQ(read_bytes(other), d.original);
  EXPECT_EQ(d.session().path, other.string());
}

TEST(WriteMarkupsTask, ACopyLeavesTheSessionOnItsOwnFile) {
  OpenDrawing d("copy");
  d.add(MarkupKind::ellipse, GeomRect{{40, 40, 100, 60}});
  const fs::path other = d.dir / "copy.pdf";
  auto saved = d.save(other, true);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(d.session().path, d.file.string());
  EXPECT_TRUE(read_bytes(other).starts_with(d.original));
  EXPECT_GT(read_bytes(other).size(), d.original.size());
  EXPECT_EQ(read_bytes(d.file), d.original);
  // The own file still lacks the markup, so it is written there too.
  auto own = d.save();
  ASSERT_TRUE(own.has_value()) << own.error();
  // A copy must not move the baseline. Had it done so, this save would find nothing new and the
  // own file would stay without the ellipse.
  EXPECT_TRUE(own->written);
  EXPECT_GT(read_bytes(d.file).size(), d.original.size());
}

// A page tree that lists one A1 sheet object twice, with a square of another
// program on it; its Annots array is in the page or an object of its own.
std::string shared_sheet_pdf(bool annots_object) {
  // The references below are written by hand, so the order of the `add` calls matters: catalog 1,
  // page tree 2, page 3, content 4, font 5, square 6, Annots array 7.
  fixtures::PdfObjectsFile pdf;
  const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>");
  pdf.add(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2384 1684] /Contents 4 0 R "
                      "/Resources << /Font << /F1 5 0 R >> >> /Annots {} >>",
                      annots_object ? "7 0 R" : "[6 0 R]"));
  pdf.add(pdf::testing::stream_object("", "BT /F1 48 Tf 200 1400 Td (Shared sheet) Tj ET"));
  pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.add("<< /Type /Annot /Subtype /Square /Rect [100 100 300 250] /NM (square) /P 3 0 R >>");
  pdf.add("[6 0 R]");
  return pdf.build(catalog);
}

// Pages of each markup name, as a fresh read of the file finds them.
std::map<std::string, std::vector<std::uint64_t>> pages_by_name(const fs::path& file) {
  const std::string bytes = read_bytes(file);
  auto parsed = parse_markups(as_span(bytes), std::nullopt, 2);
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error());
  std::map<std::string, std::vector<std::uint64_t>> out;
  // A markup shown on both listings gives two entries under one name, so the square ends up as {0,
  // 1}.
  if (parsed)
    for (const Markup& m : parsed->markups) out[m.nm].push_back(m.page);
  return out;
}

TEST(WriteMarkupsTask, EachListingOfASharedPageKeepsItsOwnMarkups) {
  for (const bool annots_object : {false, true}) {
    SCOPED_TRACE(annots_object ? "Annots of its own" : "Annots in the page");
    OpenDrawing d(annots_object ? "shared-annots-object" : "shared-page", shared_sheet_pdf(annots_object), 2);
    // The square shows on both listings, as every viewer draws it there.
    ASSERT_EQ(d.session().store.markups.size(), 2u);
    // The name is copied out at once, so the later `add` and `save` calls can't affect it.
    const std::string on_first = d.add(MarkupKind::rect, GeomRect{{40, 40, 100, 60}}, 0).nm;
    const std::string on_second = d.add(MarkupKind::ellipse, GeomRect{{400, 300, 200, 120}}, 1).nm;
    auto saved = d.save();
    ASSERT_TRUE(saved.has_value()) << saved.error();
    expect_qpdf_clean(d.file);
    // Saved a second time to show that the listings stay apart once the file has an update: the
    // arrow must land on the second listing alone.
    const std::string after_second = d.add(MarkupKind::arrow, GeomPoly{{{500, 500}, {700, 600}}}, 1).nm;
    saved = d.save();
    ASSERT_TRUE(saved.has_value()) << saved.error();
    expect_qpdf_clean(d.file);
    EXPECT_TRUE(read_bytes(d.file).starts_with(d.original));

    using Pages = std::vector<std::uint64_t>;
    const auto pages = pages_by_name(d.file);
    // Four names: the square, the rectangle, the ellipse and the arrow. The square counts once
    // here though it shows on two pages.
    EXPECT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages.at("square"), (Pages{0, 1}));
    EXPECT_EQ(pages.at(on_first), Pages{0});
    EXPECT_EQ(pages.at(on_second), Pages{1});
    EXPECT_EQ(pages.at(after_second), Pages{1});
    // Both sheets keep their drawing for other readers.
    EXPECT_NE(run_command("pdfinfo " + quoted(d.file)).output.find("Pages:           2"), std::string::npos);
    // Both options of pdftotext name the same page, so each listing has to yield the sheet's text
    // by itself.
    for (const char* page : {"1", "2"})
      EXPECT_NE(run_command(fmt::format("pdftotext -f {0} -l {0} {1} -", page, quoted(d.file))).output.find("Shared sheet"),
                std::string::npos)
          << page;
  }
}

TEST(WriteMarkupsTask, RefusesWhatItMayNotWrite) {
  struct Case {
    std::string name;
    std::function<void(OpenDrawing&)> set_up;
    std::string error;
  };
  // Each entry breaks one condition of the task. The drawing has 4 pages, so a markup on page
  // index 9 gets through the early checks and fails when the update is built.
  const Case cases[] = {
      {"loading", [](OpenDrawing& d) { d.session().store.load = {LoadState::Kind::loading, {}}; },
       "Still reading this drawing's markups."},
      {"failed", [](OpenDrawing& d) { d.session().store.load = {LoadState::Kind::failed, "broken"}; },
       "Velmo can't write markups into this file (broken)."},
      {"pages", [](OpenDrawing& d) { std::swap(d.session().page_uids[0], d.session().page_uids[1]); },
       "Pages were changed, so this file is saved in full."},
      {"content", [](OpenDrawing& d) { d.session().content_dirty = true; },
       "Pages were changed, so this file is saved in full."},
      {"blocked", [](OpenDrawing& d) { d.session().write_block = WriteBlock{"Read only.", "No copies."}; },
       "Read only."},
      {"changed", [](OpenDrawing& d) { write_bytes(d.file, d.original + "%"); },
       "The file changed on disk since Velmo opened it. Use Save as to keep your markups in a new file."},
      {"moved", [](OpenDrawing& d) { fs::rename(d.file, d.dir / "elsewhere.pdf"); },
       "is no longer where Velmo opened it (it was moved or deleted). Use Save as to keep your markups in a new file."},
      {"structure", [](OpenDrawing& d) { d.session().structure.reset(); }, "no file structure"},
      {"missing page", [](OpenDrawing& d) { d.add(MarkupKind::rect, GeomRect{{1, 1, 5, 5}}, 9); },
       "markup on a missing page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenDrawing d("refuse-" + std::to_string(&c - cases));
    d.add(MarkupKind::rect, GeomRect{{40, 40, 100, 60}});
    c.set_up(d);
    // The moved case leaves no file at the old path, so there is nothing to read or compare there.
    const std::string before = fs::exists(d.file) ? read_bytes(d.file) : "";
    auto saved = d.save();
    ASSERT_FALSE(saved.has_value());
    // A search and not an equality, because the text for the moved file begins with its name.
    EXPECT_NE(saved.error().find(c.error), std::string::npos) << saved.error();
    if (fs::exists(d.file)) {
      EXPECT_EQ(read_bytes(d.file), before);
    }
  }
  SessionMap none;
  EXPECT_EQ(write_markups_task(none, 1, std::nullopt, false, units).error(), "document is closed");
}

TEST(WriteMarkupsTask, ABlockedFileCopiesOnlyWithoutChanges) {
  OpenDrawing d("blocked-copy");
  d.session().write_block = WriteBlock{"Read only.", "No copies."};
  // This is a Save as, so the session now stands on same.pdf. The task leaves the write block in
  // place, and changed.pdf below is again a different file.
  EXPECT_TRUE(d.save(d.dir / "same.pdf").has_value());
  d.add(MarkupKind::rect, GeomRect{{40, 40, 100, 60}});
  EXPECT_EQ(d.save(d.dir / "changed.pdf").error(), "No copies.");
  // Without a reason of its own for copies, the refusal falls back to the general one.
  d.session().write_block->copyReason.reset();
  EXPECT_EQ(d.save(d.dir / "changed.pdf").error(), "Read only.");
}

TEST(WriteMarkupsTask, FailedFileStepsLeaveTheTargetAndTheSession) {
  OpenDrawing d("file-steps");
  d.add(MarkupKind::rect, GeomRect{{40, 40, 100, 60}});
  const fs::path nowhere = d.dir / "missing-folder" / "out.pdf";
  auto unwritten = d.save(nowhere);
  ASSERT_FALSE(unwritten.has_value());
  // The message names the temporary file, since that is what could not be created, and ends with
  // the system's own text.
  EXPECT_EQ(unwritten.error(), "could not write " + files::temp_path_for(nowhere).string() + ": No such file or directory");

  // A folder where the file should go: the temporary is written, the rename fails.
  const fs::path folder = d.dir / "taken.pdf";
  fs::create_directories(folder);
  auto unreplaced = d.save(folder);
  ASSERT_FALSE(unreplaced.has_value());
  EXPECT_TRUE(unreplaced.error().starts_with("could not replace " + folder.string() + ": ")) << unreplaced.error();
  // The temporary file was written in full before the rename failed, so the task has to remove it.
  EXPECT_FALSE(fs::exists(files::temp_path_for(folder)));
  EXPECT_EQ(d.session().path, d.file.string());
  // The drawing had no markups when it was opened, and the baseline must still say so. If a failed
  // save had stored the rectangle, the next one would take it as already written.
  EXPECT_TRUE(d.session().stored_markups.empty());
}

}  // namespace
}  // namespace velmo::markup
