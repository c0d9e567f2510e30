// The save with the real markup storage, on files written to disk: the full
// save writes the markups onto the engine's bytes and relinks them, the
// markup-only save then changes those annotations, foreign annotations are
// matched by NM or by their box, and the redaction check gets the texts.
#include "velmo/save/markup_storage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ranges>

#include "velmo/markup/fingerprint.h"
#include "velmo/markup/load_job.h"
#include "velmo/markup/write/update_test_support.h"
#include "velmo/save/kept_versions.h"
#include "velmo/save/save_test_support.h"

namespace velmo::pdf {
namespace {

using namespace testing;
using markup::Markup;
using markup::MarkupKind;
using Bytes = std::vector<std::uint8_t>;

// A stamp, although the constant's name says otherwise. The save tests count its NM text in the
// raw file bytes, and the redaction test expects its contents, so a change here has to be made
// there too.
constexpr std::string_view kForeignSquare =
    "<< /Type /Annot /Subtype /Stamp /Name /Approved /Rect [100 100 200 160] /NM (site-note-7) "
    "/Contents (Kept as it was) >>";

Bytes bytes_of(const fs::path& path) {
  const std::string text = slurp(path);
  return Bytes(text.begin(), text.end());
}

// A failed read is reported without stopping the test and gives an empty list, so the caller's
// check on the number of markups fails as well instead of reading through an error.
markup::ParsedMarkups parsed(const fs::path& path) {
  auto read = markup::parse_markups(bytes_of(path), std::nullopt, 4);
  EXPECT_TRUE(read) << (read ? "" : read.error());
  return read ? std::move(*read) : markup::ParsedMarkups{};
}

// One drawing open in the engine together with its markup session under the same id, which is the
// pair save_doc works on.
struct Fixture {
  markup::SessionMap sessions;
  MarkupWriteTask write_markups = markup_write_task();
  MarkupFileSteps steps = markup_file_steps();
  fs::path versions;
  DocId doc = 0;
  fs::path file;

  // Four sheets (A4 with a crop box, A1 and 36 × 24 in turned, an A4 with a
  // moved origin), the first with a foreign annotation, opened as the app does.
  explicit Fixture(const std::string& name) {
    versions = fresh_dir("versions");
    file = fresh_dir("files") / name;
    spit(file, markup::testing::sheets_pdf(std::string(kForeignSquare)));
    doc = static_cast<DocId>(open_ok(file));
    markup::DocSession s = markup::new_doc_session(file.string(), std::nullopt, 4);
    // The markups and the fingerprint are taken from one read of the file, so that the session
    // describes a single state of it.
    const Bytes bytes = bytes_of(file);
    auto contents = markup::read_file_markups(bytes, std::nullopt, 4);
    EXPECT_TRUE(contents) << (contents ? "" : contents.error());
    markup::fill_store(s, std::move(*contents), markup::fingerprint_of(bytes));
    std::lock_guard lock(sessions.lock);
    sessions.docs.insert_or_assign(doc, std::move(s));
  }
  ~Fixture() { close_doc(engine(), doc); }

  markup::DocSession& session() { return sessions.docs.at(doc); }

  SaveDocContext context(bool in_full) {
    return SaveDocContext{engine(), sessions, write_markups, steps, versions, {}, true, std::nullopt, in_full};
  }

  // Adds the markup as one undoable step, as the markup command does.
  void add(Markup m) {
    // The id and number come from the store's counters, replacing what the sample came with. The
    // foreign stamp is at index 0, so the first markup added lands at index 1 while its step is
    // steps[0].
    markup::MarkupStore& store = session().store;
    m.id = store.next_id++;
    m.no = store.next_no++;
    // Cuts the undone steps past the cursor before the new one goes in, so the cursor again equals
    // the number of steps afterwards.
    store.steps.resize(store.cursor);
    // The step keeps its own copy of the markup, which has to be made before the markup is moved
    // into the store below. The missing earlier state marks the edit as an addition.
    store.steps.push_back(markup::MarkupStep{"Add", {markup::MarkupEdit{std::nullopt, m.id, m}}, {}, {}, {}});
    ++store.cursor;
    store.markups.push_back(std::move(m));
  }
};

std::size_t count_of(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// Zero means that qpdf found neither errors nor warnings, as it ends with a different code for
// each of those.
void expect_qpdf_clean(const fs::path& file) {
  const std::string command = fmt::format("qpdf --check '{}' >/dev/null 2>&1", file.string());
  EXPECT_EQ(std::system(command.c_str()), 0) << file;
}

TEST(MarkupStorageSave, AFullSaveWritesTheMarkupsAndTheNextMarkupSaveChangesThem) {
  Fixture f("full.pdf");
  ASSERT_EQ(f.session().store.markups.size(), 1u);
  ASSERT_EQ(f.session().store.markups[0].kind, MarkupKind::other);
  f.add(markup::testing::sample(0, MarkupKind::length, markup::GeomPoly{{{50, 400}, {250, 400}}}));
  f.add(markup::testing::sample(0, MarkupKind::cloud, markup::GeomPoly{{{300, 300}, {900, 300}, {900, 700}}}, 1));

  auto saved = save_doc(f.context(true), f.doc, std::nullopt, false);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->written);
  EXPECT_FALSE(saved->meta.dirty);
  expect_qpdf_clean(f.file);
  const std::string after_full = slurp(f.file);
  EXPECT_EQ(count_of(after_full, "(site-note-7)"), 1u) << "the foreign annotation is written once";

  const markup::ParsedMarkups back = parsed(f.file);
  ASSERT_EQ(back.markups.size(), 3u);
  const auto& session = f.session();
  // The saved file was read again from disk, independently of the session. Each markup must have a
  // namesake there with the same object, since a later update goes by that link to change the
  // annotation in place.
  for (const Markup& m : session.store.markups) {
    ASSERT_TRUE(m.origin) << m.nm << ": linked to its annotation in the written file";
    const auto same = std::ranges::find(back.markups, m.nm, &Markup::nm);
    ASSERT_NE(same, back.markups.end()) << m.nm;
    EXPECT_EQ(same->kind, m.kind);
    EXPECT_EQ(same->page, m.page);
    EXPECT_EQ(m.origin->annotObject, same->origin->annotObject);
  }
  EXPECT_EQ(session.stored_markups.size(), 3u);
  // The undo list's copies follow the links, so undoing and redoing does not duplicate.
  EXPECT_EQ(session.store.steps[0].edits[0].after->origin->annotObject, session.store.markups[1].origin->annotObject);

  // Nothing changed since: the markup-only save writes nothing.
  auto again = save_doc(f.context(false), f.doc, std::nullopt, false);
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(again->written);
  EXPECT_EQ(slurp(f.file), after_full);

  // A changed comment rewrites the markup's own annotation, appended to the file.
  markup::MarkupStore& store = f.session().store;
  store.markups[1].comment = "Check the wall";
  // The comment was set directly in the store; the empty step only moves the cursor on and records
  // no edit.
  store.steps.push_back({});
  ++store.cursor;
  auto changed = save_doc(f.context(false), f.doc, std::nullopt, false);
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_TRUE(changed->written);
  const std::string after_update = slurp(f.file);
  // The earlier file must be an exact prefix of the new one, which shows that the update was
  // appended and nothing before it rewritten.
  EXPECT_EQ(after_update.substr(0, after_full.size()), after_full);
  expect_qpdf_clean(f.file);
  const markup::ParsedMarkups updated = parsed(f.file);
  ASSERT_EQ(updated.markups.size(), 3u) << "changed in place, not added again";
  const auto length = std::ranges::find(updated.markups, MarkupKind::length, &Markup::kind);
  ASSERT_NE(length, updated.markups.end());
  EXPECT_EQ(length->comment, "Check the wall");
}

TEST(MarkupStorageSave, TheMarkupOnlySaveKeepsThePreviousFileAsAVersion) {
  Fixture f("only.pdf");
  const std::string before = slurp(f.file);
  f.add(markup::testing::sample(0, MarkupKind::rect, markup::GeomRect{{60, 60, 120, 80}}, 3));
  auto saved = save_doc(f.context(false), f.doc, std::nullopt, false);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->written);
  EXPECT_EQ(saved->path, f.file.string());
  EXPECT_EQ(saved->name, "only.pdf");
  EXPECT_EQ(slurp(f.file).substr(0, before.size()), before);
  ASSERT_EQ(versions_of(f.file, f.versions), 1u);
  // The folder also names the file it keeps versions of; the version is the PDF beside that.
  fs::path kept;
  for (const fs::directory_entry& entry : fs::directory_iterator(versions_dir_for(f.file, f.versions)))
    if (entry.path().extension() == ".pdf") kept = entry.path();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(slurp(kept), before);
  EXPECT_EQ(parsed(f.file).markups.size(), 2u);
}

TEST(MarkupStorageSave, AForeignAnnotationGoneFromTheEngineBytesIsLeftOutAndUnlinked) {
  Fixture f("gone.pdf");
  // The handle shares its object with the session's dictionary, so the rename reaches the session.
  // The engine's open document is not touched and still writes the old name.
  QPDFObjectHandle dict = f.session().store.markups[0].origin->dictionary->dict;
  dict.replaceKey("/NM", QPDFObjectHandle::newString("elsewhere"));
  f.session().store.markups[0].nm = "elsewhere";
  auto saved = save_doc(f.context(true), f.doc, std::nullopt, false);
  ASSERT_TRUE(saved) << saved.error();
  // The file still holds the engine's stamp (named site-note-7); the
  // session's markup named "elsewhere" has no counterpart.
  EXPECT_FALSE(f.session().store.markups[0].origin);
  EXPECT_EQ(count_of(slurp(f.file), "(site-note-7)"), 1u);
}

// A foreign annotation with a box but no name: the origin is a default one and `nm` stays unset,
// so the lookup has only subtype, page and box to go by.
Markup foreign(std::string subtype, markup::Rect r, std::uint64_t page = 0) {
  Markup m;
  m.kind = MarkupKind::other;
  m.subtype = std::move(subtype);
  m.page = page;
  m.geom = markup::GeomRect{r};
  m.origin = markup::AnnotOrigin{};
  return m;
}

TEST(MarkupStorageSave, ForeignAnnotationsWithoutNameMatchBySubtypePageAndBox) {
  // For a Square on page 0 at {10, 10, 50, 50}, entry 0 has the very same box but lies on page 1.
  // Entry 2 is off by 0.5 in every value and entry 3 by 0.2 in two; entry 2 is expected because
  // the first match counts, not the nearest.
  const std::vector<Markup> read{
      foreign("Square", {10, 10, 50, 50}, 1),
      foreign("Circle", {10, 10, 50, 50}),
      foreign("Square", {10.5, 10.5, 50.5, 49.5}),
      foreign("Square", {10.2, 10.2, 50, 50}),
  };
  struct Case {
    Markup m;
    const Markup* expected;
  };
  // The limit itself is outside: 0.9 off in two values still matches, exactly 1 off in one does
  // not.
  const Case cases[] = {
      {foreign("Square", {10, 10, 50, 50}), &read[2]},      // the first within 1, not the other page's
      {foreign("Circle", {10.9, 9.1, 50, 50}), &read[1]},   // within 1 in every value
      {foreign("Circle", {11, 10, 50, 50}), nullptr},       // 1 off is too far
      {foreign("Polygon", {10, 10, 50, 50}), nullptr},      // no such subtype
      {foreign("Square", {10, 10, 50, 50}, 2), nullptr},    // no such page
  };
  for (const Case& c : cases) EXPECT_EQ(markups_by_nm(read, c.m), c.expected) << c.m.subtype;
  Markup point = foreign("Square", {10, 10, 50, 50});
  point.geom = markup::GeomPoint{{10, 10}};
  EXPECT_EQ(markups_by_nm(read, point), nullptr) << "no box, no name: no match";
}

TEST(MarkupStorageSave, ForeignAnnotationsWithANameMatchByNameAlone) {
  Fixture f("named.pdf");
  const markup::ParsedMarkups read = parsed(f.file);
  Markup moved = f.session().store.markups[0];
  moved.geom = markup::GeomRect{{500, 500, 5, 5}};
  EXPECT_EQ(markups_by_nm(read.markups, moved), &read.markups[0]);
  Markup renamed = f.session().store.markups[0];
  // Copies of a markup share the dictionary object behind the handle, so this rename also reaches
  // the session's markup and `moved`, whose check has to come first. `nm` is left as it was: the
  // lookup has to go by the dictionary's text.
  QPDFObjectHandle dict = renamed.origin->dictionary->dict;
  dict.replaceKey("/NM", QPDFObjectHandle::newString("another"));
  EXPECT_EQ(markups_by_nm(read.markups, renamed), nullptr) << "a name that is not there does not fall back to the box";
}

TEST(MarkupStorageSave, TheRedactionCheckReadsEveryMarkupText) {
  Fixture f("texts.pdf");
  // The four texts expected below sit in different places: the stamp's contents, the note's text,
  // its comment and a reply.
  Markup note = markup::testing::sample(0, MarkupKind::text, markup::GeomBox{{50, 50, 200, 40}, std::nullopt, std::nullopt});
  note.text = "Tenant: J. Smith";
  note.comment = "phone 0400 000 000";
  note.replies.push_back(markup::Reply{"r-1", "Bo", "2024-05-02T08:00:00+02:00", "Mrs Smith agrees", std::nullopt});
  f.add(std::move(note));
  ASSERT_TRUE(save_doc(f.context(true), f.doc, std::nullopt, false));
  auto texts = f.steps.markup_texts(bytes_of(f.file), std::nullopt, 4);
  ASSERT_TRUE(texts) << texts.error();
  for (std::string_view expected : {"Kept as it was", "Tenant: J. Smith", "phone 0400 000 000", "Mrs Smith agrees"})
    EXPECT_NE(std::ranges::find(*texts, expected), texts->end()) << expected << " in " << ::testing::PrintToString(*texts);
  // Bytes that are no PDF have to give an error, as an empty list would look like a file without
  // any texts.
  EXPECT_FALSE(f.steps.markup_texts(Bytes{'x'}, std::nullopt, 4));
}

}  // namespace
}  // namespace velmo::pdf
